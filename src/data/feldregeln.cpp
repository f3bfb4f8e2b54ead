/*
 * Holds the character limits of text columns in one table and checks or cleans texts against them.
 * Lengths are counted in whole characters, not in QChar units, so a check and a cut agree on texts
 * with emoji. Column limits are looked up in the table by table and column name, and the length
 * check returns a German message, or an empty string when the text fits. A second group of
 * functions shares one test for control and direction characters: one reports the first such
 * character, the others return a cleaned copy.
 */
#include "feldregeln.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace feldregeln {

namespace {

// As the layout script and the seating program create the columns.
constexpr Regel regeln[] = {
    {"person", "name", "Name", 50},
    {"person", "vorname", "Vorname", 50},
    {"person", "strasse", "Strasse", 100},
    {"person", "haus_nr", "Hausnummer", 10},
    {"person", "adr_zusatz", "Adresszusatz", 50},
    {"person", "geworben", "Bekannt durch", 50},
    {"person", "ernaehrung", "Ernährung", 200},
    {"haushalt", "name", "Haushalt", 100},
    {"haushalt", "anschrift", "Anschrift", 300},
    {"haushalt", "briefanrede", "Briefanrede", 200},
    {"menue", "name", "Menü", 30},
    {"telefon", "nummer", "Nummer oder Adresse", 50},
    {"geschenk", "was", "Geschenk", 250},
    {"stimme", "art_stimme", "Fest", 15},
    {"anrede", "anrede_name", "Anrede", 20},
    {"nummer", "art_nummer", "Nummerart", 15},
    {"ort", "plz", "PLZ", 10},
    {"ort", "ortname", "Ort", 25},
    {"gast", "name", "Name", 100},
    {"gast", "vorname", "Vorname", 100},
    {"gast", "initialen", "Kürzel", 10},
    {"sp_tisch", "name", "Tischname", 50},
    {"sp_plan", "wert1_name", "Name der Bewertung", 40},
};

} // namespace

qsizetype zeichen(QStringView text)
{
    // A character beyond the first plane takes two QChars, and skipping its low half counts it
    // once: "a🎉" has size 3 but counts 2.
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++n;
    return n;
}

QString gekuerzt(const QString &text, int laenge)
{
    // Stops at the first character over the limit, so a pair is never split: "a🎉b" cut to 2 ends
    // at i = 3 and keeps "a🎉".
    qsizetype n = 0, i = 0;
    for (; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() && ++n > laenge)
            break;
    return text.left(i);
}

const Regel *alle(qsizetype &n)
{
    n = qsizetype(std::size(regeln));
    return regeln;
}

// For names fixed in the code: the match is exact in case, and an unknown pair throws instead of
// passing as unlimited.
const Regel &regel(const char *tabelle, const char *spalte)
{
    for (const Regel &r : regeln)
        if (std::strcmp(r.tabelle, tabelle) == 0 && std::strcmp(r.spalte, spalte) == 0)
            return r;
    throw std::logic_error(std::string("keine Feldregel für ") + tabelle + "." + spalte);
}

// Unlike regel(), ignores case and answers an unknown column with nullptr, which the caller must
// check.
const Regel *finde(QStringView tabelle, QStringView spalte)
{
    for (const Regel &r : regeln)
        if (tabelle.compare(QLatin1StringView(r.tabelle), Qt::CaseInsensitive) == 0 &&
            spalte.compare(QLatin1StringView(r.spalte), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QString zu_lang(const QString &feld, QStringView text, int laenge)
{
    const qsizetype n = zeichen(text);
    if (n <= laenge)
        return {};
    return QStringLiteral("Das Feld \"%1\" darf höchstens %2 Zeichen lang sein, es hat %3.").arg(feld).arg(laenge).arg(n);
}

QString zu_lang(const char *tabelle, const char *spalte, QStringView text)
{
    const Regel &r = regel(tabelle, spalte);
    return zu_lang(QString::fromUtf8(r.feld), text, r.laenge);
}

namespace {

bool richtungszeichen(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

bool unerlaubtes_zeichen(char32_t c)
{
    // Callers pass single UTF-16 units; that is enough, as every refused character lies in the
    // first plane and no surrogate falls in these ranges.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || richtungszeichen(c);
}

// Drops direction characters only; tabs, line breaks and other control characters stay.
QString sichtbar(const QString &text)
{
    // Almost every text holds none: it goes unchanged, without a copy.
    qsizetype i = 0;
    while (i < text.size() && !richtungszeichen(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i)
        if (!richtungszeichen(text.at(i).unicode()))
            out += text.at(i);
    return out;
}

QString unerlaubt(const QString &feld, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!unerlaubtes_zeichen(u))
            continue;
        // Characters without a name of their own are shown as at least four hex digits: 0x7F
        // becomes "U+007F".
        const QString welches = u == 0 ? QStringLiteral("ein Nullzeichen (NUL)")
                                : u == u'\t' ? QStringLiteral("einen Tabulator")
                                : u == u'\n' || u == u'\r'
                                    ? QStringLiteral("einen Zeilenumbruch")
                                    : QStringLiteral("das unsichtbare Steuerzeichen U+%1")
                                          .arg(QString::number(uint(u), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        return QStringLiteral("Das Feld \"%1\" enthält %2; bitte entfernen.").arg(feld, welches);
    }
    return {};
}

QString einzeilig(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && !unerlaubtes_zeichen(text.at(i).unicode()))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // The line feed that follows becomes the space, so "a\r\nb" gives "a b" with one space; a
        // lone carriage return gets its own.
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        if (u == u'\t' || u == u'\r' || u == u'\n')
            out += QLatin1Char(' ');
        else if (!unerlaubtes_zeichen(u))
            out += text.at(i);
    }
    return out;
}

} // namespace feldregeln
