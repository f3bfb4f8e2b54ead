#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class DbError;

// The saves of the record card's pages, without widgets: the page's values
// go in, the outcome comes out. Each save first checks every value it will
// write (nothing is written when one cannot be stored), then writes all of
// them in one transaction. A failed write rolls the whole page back, so the
// stored rows are those before the save and the card keeps its keys. Every
// message goes through the message service: a refused value names its
// field, a failed write shows the operation's box.
namespace karte {

// The field a message is about, so the card can put the cursor there.
enum class Feld {
    keins,
    name,
    vorname,
    anrede,
    strasse,
    hausnummer,
    zusatz,
    ort,
    fest,
    nummer_art,
    nummer,
    jahr,
    werbung,
    geschenk_datum,
    geschenk_was,
    bemerkung
};

// A number row: its stored key (0 when new), the chosen kind's key (0 for none), the text.
struct Nummer
{
    int telefon_pk = 0;
    int art_id = 0;
    QString text;
};

// The guest's row as pages "Name/Adresse" and "Zusatzinformation" hold it.
struct Person
{
    int person_nr = 0;
    QString name, vorname, strasse, hausnummer, zusatz, werbung;
    int ort_id = 0;
    int anrede_id = 0;
    bool hat_geburt = false;
    QDate geburt;
    // As typed: empty means 0.
    QString jahr;
    bool ehren = false, einladung = false, danke = false, antwort = false;
    // The event keys the card shows, and those read with the guest (or set
    // by the last successful save): the assignments are rewritten only when
    // the two differ, so an unchanged list leaves the rows alone.
    QList<int> feste;
    QList<int> feste_gelesen;
    // Written with page "Name/Adresse" (mit_nummern) and with a new guest.
    QList<Nummer> nummern;
    // A new guest's remark, stored together with the guest.
    QString bemerkung;
    // The guest as the card read it (its row and numbers), for a stored
    // guest: a save writes only what differs from it, and only while the
    // stored row still holds it; a field another planner changed to
    // something else meanwhile is asked about. Without it (a caller that
    // read nothing) the stored values count as read.
    std::shared_ptr<const Person> gelesen;
};

// A gift row as the grid shows it: its stored key (0 when new) and the three cells.
struct Geschenk
{
    int geschenk_pk = 0;
    QString datum, was, danke;
};

struct Ergebnis
{
    bool ok = false;
    // The guest's number after the save (a new guest's new number).
    int person_nr = 0;
    // Where the cursor goes after a refusal; zeile is the row of a number or gift.
    Feld feld = Feld::keins;
    int zeile = -1;
};

// The year of the first meeting: 0 when empty, -1 when it cannot be stored
// (not a number, or neither 0 nor 1901 to 2155: the column's range).
int jahr_wert(const QString &text);

// Pages "Name/Adresse" (mit_nummern: the number rows too) and "Zusatzinformation".
// A new guest (person_nr < 1) is inserted with its events, numbers and remark.
// A stored guest: only changed fields are written, each only while it still
// holds what the card read (see Person::gelesen); events are added and
// removed one by one as the card's list differs from the one read, so the
// assignments of another planner stay. When a question about a field both
// sides changed is left with Escape, nothing is written and feld names it.
Ergebnis speichere_person(const Person &p, bool mit_nummern);

// Page "Geschenk": rows with a key update the cells changed since gelesen
// (the rows as the grid read them; empty: the stored values count as read),
// rows without one are inserted (an untouched empty row is no gift), stored
// gifts whose key no row holds any more are deleted. gespeichert: the keys
// read with the grid.
Ergebnis speichere_geschenke(int person_nr, const QList<int> &gespeichert, const QList<Geschenk> &zeilen,
                             const QList<Geschenk> &gelesen = {});

// Page "Bemerkungen" of a stored guest; gelesen: the remark as the card read
// it (none: the stored one counts as read).
Ergebnis speichere_bemerkung(int person_nr, const QString &text,
                             const std::optional<QString> &gelesen = std::nullopt);

// Deletes one stored number of the guest in a transaction of its own; false
// after the box. gelesen: the number as the card read it; when another
// planner changed it since, the user is asked first (No or Escape: it stays).
bool loesche_nummer(int telefon_pk, int person_nr, const std::optional<Nummer> &gelesen = std::nullopt);

// Whether the stored guest is still there, asked before a save of the card;
// true when it cannot be told (after the box): the save's own writes then
// tell. A connection found dead by this first look has written nothing of
// the save: the look is taken again on the connection opened anew (with
// several servers in DB.ini the next that answers), and the save goes on
// there instead of after a box about a read.
bool gast_da(int person_nr);

// A gift date typed day.month.year as the grid shows it; invalid otherwise.
QDate geschenk_datum(const QString &text);

// The text shown for a database error: for a value the server refuses (a
// missing reference, out of range, too long, a duplicate) a German sentence
// naming the field, the server's own text going to standard error; any other
// error keeps the server's text.
QString fehlertext(const DbError &error);

// The German caption of a column or constraint the server names, or the name itself.
QString feldname(const QString &spalte);

} // namespace karte
