#pragma once

#include "import_dateien.h"
#include "import_zuordnung.h"

#include "data/feldregeln.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What an import will do, decided before anything is written, and the one
// transaction that writes it. Needs the connection of dm_main.
namespace import_plan {

struct Nummer
{
    QString art;
    QString wert;
};

struct Gast
{
    int zeile = 0; // the file line the guest's (first) row began on
    QString anrede, name, vorname, strasse, haus_nr, adr_zusatz, plz, ort, geworben, bemerkung;
    QDate geburtsdatum; // null: none
    int jahr = 0;       // year of the first meeting, 0: none
    bool eingeladen = false, versendet = false, verdankt = false, geantwortet = false;
    QList<Nummer> nummern;
    QStringList feste; // events named in the file (address export)
    // Who is coming (empty: not in the file).
    QString haushalt, altersgruppe, ernaehrung, menue; // altersgruppe "E" or "K"
    QList<int> allergene;                               // 1 to 14
    QChar zusage; // 'Z', 'A', 'O' as stored; null: none
    bool hat_bedarf() const { return !altersgruppe.isEmpty() || !ernaehrung.isEmpty() || !allergene.isEmpty(); }
};

// Guests the import offers to put into one household: by the file's
// household column, a row that is a family ("Familie Schneider"), or rows
// that share an address.
struct HaushaltVorschlag
{
    QString name;            // empty: named after its members
    QList<qsizetype> eintraege; // indices into Plan::eintraege
    QString grund;           // "gleiche Anschrift Bahnhofstrasse 5, 3000 Bern"
};

enum class Aktion { Ueberspringen, Importieren, Ergaenzen };

struct Zeilenfehler
{
    int zeile;
    QString grund;
};

// A row that matches a guest of the database or an earlier row of the file.
struct Duplikat
{
    int person = 0;      // the guest in the database, 0 for an earlier row
    int gast_index = -1; // the earlier row's guest, -1 for the database
    QString beschreibung; // "Müller Jürg, Bahnhofstrasse 5a (Karte 12)" / "Zeile 4"
};

struct Eintrag
{
    Gast gast;
    bool fehlerhaft = false; // has a Zeilenfehler: never written
    bool ist_duplikat = false;
    Duplikat duplikat;
    Aktion aktion = Aktion::Importieren; // for duplicates: what the user chose
};

struct Plan
{
    QList<Eintrag> eintraege;
    QList<Zeilenfehler> fehler;
    // Master data the file names and the database lacks, created with the
    // import after confirmation: "8000 Zürich", salutations, number kinds,
    // events (only an address export names events).
    QStringList neue_orte, neue_anreden, neue_arten, neue_feste;
    QStringList feste; // the events chosen for every guest
    QList<HaushaltVorschlag> haushalte;
    // The user's one answer to all proposed households.
    bool haushalte_bilden = true;
    int duplikate() const;
    bool stammdaten_fehlen() const
    {
        return !neue_orte.isEmpty() || !neue_anreden.isEmpty() || !neue_arten.isEmpty() || !neue_feste.isEmpty();
    }
};

// Rows to guests by the mapping: dates in German and ISO forms, "Strasse 12a"
// split when no column holds the house number, ja/nein ticks. A value that
// cannot be stored (longer than its column, a bad date, a tick that is
// neither yes nor no) is a Zeilenfehler with the row's line.
// Needs no database but the column lengths given.
struct Laengen
{
    int name = feldregeln::laenge("person", "name"), vorname = feldregeln::laenge("person", "vorname"),
        strasse = feldregeln::laenge("person", "strasse"), haus_nr = feldregeln::laenge("person", "haus_nr"),
        adr_zusatz = feldregeln::laenge("person", "adr_zusatz"), geworben = feldregeln::laenge("person", "geworben"),
        nummer = feldregeln::laenge("telefon", "nummer"), ortname = feldregeln::laenge("ort", "ortname"),
        plz = feldregeln::laenge("ort", "plz"), anrede = feldregeln::laenge("anrede", "anrede_name"),
        art = feldregeln::laenge("nummer", "art_nummer"), fest = feldregeln::laenge("stimme", "art_stimme"),
        haushalt = feldregeln::laenge("haushalt", "name"), ernaehrung = feldregeln::laenge("person", "ernaehrung"),
        menue = feldregeln::laenge("menue", "name");
    bool plz_zahl = false; // ort.plz holds numbers only
};
QList<Eintrag> gaeste(const import_dateien::Tabelle &tabelle, const import_zuordnung::Zuordnung &zuordnung,
                      const Laengen &laengen, QList<Zeilenfehler> &fehler);

// "12.03.1985", "12.3.85", "1985-03-12", "19850312", "1985-03-12T00:00:00Z";
// an invalid QDate for anything else.
QDate datum(const QString &text);

// Splits "Bahnhofstrasse 12a" into street and house number; a text without
// a number at its end stays whole.
std::pair<QString, QString> strasse_teilen(const QString &text);

// The whole plan against the database: lengths from its columns, the master
// data it lacks, duplicates of its guests and within the file (same name and
// first name, and the same street or date of birth; umlauts and case folded).
// feste are the names of the events every guest gets. Raises DbError.
Plan planen(const import_dateien::Tabelle &tabelle, const import_zuordnung::Zuordnung &zuordnung,
            const QStringList &feste);

// What the plan will do, for the user: how many guests are imported (the
// file's rows less those skipped), supplemented and skipped, the rows in
// error, of zeilen rows read.
QString zusammenfassung(const Plan &plan, qsizetype zeilen);

// The households an import offers for these entries (planen fills
// Plan::haushalte with it): rows with the same household text, a row that
// is a family, rows that share street, house number, postcode and place.
QList<HaushaltVorschlag> haushalte_vorschlagen(const QList<Eintrag> &eintraege);

// Sets the action of every duplicate.
void alle_duplikate(Plan &plan, Aktion aktion);

struct Ergebnis
{
    bool ok = false;
    bool abgebrochen = false;
    int neu = 0, ergaenzt = 0, uebersprungen = 0, nummern = 0;
    QString fehler; // German, when not ok
};

// Writes the plan in one transaction: the missing master data, the guests
// (multi-row inserts), their numbers and events; duplicates as their action
// says; rows with errors never. All or nothing: any failure or a cancel
// (fortschritt returning false) rolls everything back. Refuses a plan with
// row errors unless fehlerhafte_auslassen, and one with missing master data
// unless neu_anlegen. With the plan's households (haushalte_bilden), age
// groups, allergens, needs, replies and meals in the same transaction.
Ergebnis schreiben(const Plan &plan, bool neu_anlegen, bool fehlerhafte_auslassen,
                   const std::function<bool(int erledigt, int gesamt)> &fortschritt = {});

} // namespace import_plan
