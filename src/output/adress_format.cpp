#include "adress_format.h"

#include "data/feldregeln.h"

namespace adress_format {

const QString kopf = QStringLiteral(
    "Anrede\tName\tVorname\tAdresse\tzusatz\tPLZ\tOrt\tArt\tNummer\tEingeladen\tVersendet\tVerdankt\tGeantwortet");

namespace {

// Unicode of the bytes 0x80 to 0x9F; 0 where the code page leaves a byte
// unused.
constexpr char16_t upper_control[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte of c, or 0 when the code page has none (NUL itself is below 0x80).
char byte_of(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (upper_control[i] != 0 && upper_control[i] == c)
            return char(0x80 + i);
    return 0;
}

// Calls f with each character's code, a surrogate pair as one.
template <typename F> void je_zeichen(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        if (!f(code))
            return;
    }
}

// What may follow a leading "+" or "-" in a phone number.
bool telefonnummer(QStringView rest)
{
    bool ziffer = false;
    for (const QChar c : rest) {
        if (c.isDigit() && c.unicode() < 0x80)
            ziffer = true;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char('(') &&
                 c != QLatin1Char(')') && c != QLatin1Char('.'))
            return false;
    }
    return ziffer;
}

bool steuerzeichen(char16_t u)
{
    return feldregeln::unerlaubtes_zeichen(u);
}

} // namespace

void append_cp1252(QByteArray &out, QStringView text)
{
    je_zeichen(text, [&out](char32_t code) {
        const char b = code < 0x80 ? char(code) : byte_of(code);
        out.append(b == 0 && code != 0 ? '?' : b);
        return true;
    });
}

QByteArray cp1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    append_cp1252(out, text);
    return out;
}

bool in_cp1252(QStringView text)
{
    bool ok = true;
    je_zeichen(text, [&ok](char32_t code) {
        ok = code < 0x80 || byte_of(code) != 0;
        return ok;
    });
    return ok;
}

QString aus_cp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        const char16_t oben = u >= 0x80 && u < 0xA0 ? upper_control[u - 0x80] : 0;
        *d++ = oben != 0 ? QChar(oben) : QChar(u);
    }
    return out;
}

bool braucht_schutz(QStringView zelle)
{
    // Spreadsheet programs skip blanks (any kind) in front of a formula.
    qsizetype anfang = 0;
    while (anfang < zelle.size() && zelle.at(anfang).isSpace() && zelle.at(anfang) != QLatin1Char('\t') &&
           zelle.at(anfang) != QLatin1Char('\r'))
        ++anfang;
    zelle = zelle.sliced(anfang);
    if (zelle.isEmpty())
        return false;
    switch (zelle.front().unicode()) {
    case u'=':
    case u'@':
    case u'\t':
    case u'\r':
        return true;
    case u'+':
    case u'-':
        return zelle.size() > 1 && !telefonnummer(zelle.sliced(1));
    case u'\'':
        return braucht_schutz(zelle.sliced(1));
    }
    return false;
}

QString mit_schutz(const QString &zelle)
{
    return braucht_schutz(zelle) ? QLatin1Char('\'') + zelle : zelle;
}

QString ohne_schutz(const QString &zelle)
{
    if (zelle.startsWith(QLatin1Char('\'')) && braucht_schutz(QStringView(zelle).sliced(1)))
        return zelle.mid(1);
    return zelle;
}

QString zelle(const QString &wert)
{
    // Almost every value holds none of them: it goes unchanged.
    qsizetype i = 0;
    while (i < wert.size() && !steuerzeichen(wert.at(i).unicode()))
        ++i;
    if (i == wert.size())
        return mit_schutz(wert);
    QString out = wert.left(i);
    for (; i < wert.size(); ++i) {
        const char16_t u = wert.at(i).unicode();
        if (u == u'\t' || u == u'\r' || u == u'\n')
            out += QLatin1Char(' ');
        else if (!steuerzeichen(u))
            out += wert.at(i);
    }
    return mit_schutz(out);
}

} // namespace adress_format
