#pragma once

#include <QString>
#include <QStringView>

// What a text field may hold, in one place for every window and command that
// writes it: the record card, the import, the master-data editors and the
// seating program. The lengths are those of the columns the layout script
// creates (a test compares them with the server's), counted as the server
// counts characters.
namespace feldregeln {

struct Regel
{
    const char *tabelle;
    const char *spalte;
    const char *feld; // the field's German name in messages
    int laenge;       // characters the column holds
};

// Bytes of UTF-8 a text column (the guest's remark) holds: the server
// counts its length in bytes, not characters.
inline constexpr int text_bytes = 65535;

// Characters as the server counts them in a utf8mb4 column: an emoji is one,
// not two UTF-16 units.
qsizetype zeichen(QStringView text);
// The first laenge of those characters of text (an emoji is never cut in
// two).
QString gekuerzt(const QString &text, int laenge);

// Every rule, for the test against the schema; n receives their number.
const Regel *alle(qsizetype &n);
// The rule of a column; a column without one is a programming error (it
// throws std::logic_error), so that no caller goes without a limit.
const Regel &regel(const char *tabelle, const char *spalte);
// The same, or nullptr for a column without a rule.
const Regel *finde(QStringView tabelle, QStringView spalte);
inline int laenge(const char *tabelle, const char *spalte)
{
    return regel(tabelle, spalte).laenge;
}

// The German refusal of text for a field of that many characters
// ("Das Feld "Vorname" darf höchstens 50 Zeichen lang sein, es hat 51."),
// empty when it fits.
QString zu_lang(const QString &feld, QStringView text, int laenge);
// The same for the column's own field name and length.
QString zu_lang(const char *tabelle, const char *spalte, QStringView text);

// A name or address holds no control characters (a NUL cuts the text short
// in other programs, a tab or line break breaks lists and files) and none of
// the invisible marks that turn the direction of the text around (U+202E
// shows "‮exe.live" as "evil.exe"). The German refusal naming the field and
// the character, empty when text is clean.
QString unerlaubt(const QString &feld, QStringView text);
// Whether c is one of those.
bool unerlaubtes_zeichen(char32_t c);

// text as pages and pictures show it harmlessly: the marks that turn the
// direction around are left out (a name stored before input refused them
// shows its characters in their stored order), everything else stays.
QString sichtbar(const QString &text);
// text as a field of one line holds it: line breaks and tabs become a blank,
// the other characters unerlaubt names are left out. A value stored before
// input refused them is shown (and saved again) so on the card.
QString einzeilig(const QString &text);

} // namespace feldregeln
