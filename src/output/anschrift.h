#pragma once

// The address block of a letter, a label or an envelope, laid out the
// German way (DIN 5008): salutation, name line(s), address addition, street
// and house number, postcode and place, the country where it is not the
// sender's. One block per household where households are kept, else one
// per guest; the letter salutation of the same recipients.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class IdListe;

namespace anschrift {

struct Gast
{
    int person = 0;
    QString anrede; // the salutation's text: "Herr", "Frau", "Familie", …
    QString vorname;
    QString name;
    QString strasse;
    QString hausNr;
    QString zusatz;
    QString plz;
    QString ort;
    QString land; // empty: the sender's country
    bool kind = false;
};

struct Empfaenger
{
    int haushalt = 0; // 0: a guest on their own
    QString haushaltName; // "Familie Müller"
    QString anschrift; // name lines typed by hand, '\n'-separated; empty: built
    QString briefanrede; // typed by hand; empty: built
    QList<Gast> gaeste; // at least one; the first with a street gives the address
};

// "Herr" is addressed "Herrn" ("Herr Dr." "Herrn Dr."); other salutations stay.
QString anredeImAnschriftfeld(const QString &anrede);

// The lines of the block: at most one salutation line, the name line(s),
// address addition, street, postcode and place, country. Empty parts leave
// no line. absenderLand: the country the letters go out from.
QStringList block(const Empfaenger &e, const QString &absenderLand = QString());

// "Liebe Anna, lieber Max", "Liebe Familie Schneider": the letter
// salutation without its comma; the household's own one where typed.
QString briefanrede(const Empfaenger &e);

// The first names joined ("Anna und Max", "Anna, Max und Lena").
QString vornamen(const Empfaenger &e);

// The recipients of the guests of the chosen events (only invited ones when
// nurGeladene), one per household where the database keeps households
// (members outside the events are not addressed), else one per guest; a
// companion is reached through the guest they come with. Sorted by the
// name of the first guest. begleitet, when given, gets each companion left
// out with the guest they come with. Throws DbError.
QList<Empfaenger> lesen(const IdListe &fest, bool nurGeladene, QHash<int, int> *begleitet = nullptr);

// True when the database has the household table (newer layouts).
bool mitHaushalten();

} // namespace anschrift
