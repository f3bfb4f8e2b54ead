#pragma once

// Who is coming: households, companions, age groups, replies per event,
// meals and allergens, and the head counts of an event. No widgets: the
// card, the overview and gastwerk-cli all write through these functions.
//
// A guest belongs to an event through its assignment (ordnung); a missing
// reply row reads as invited and open. Functions that read or write throw
// DbError (AppError for a request that cannot be carried out) unless they
// say otherwise.

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace gaeste {

// Today's date: replaced by tests, so that the age groups do not depend on the day a test runs.
extern std::function<QDate()> heute;

enum class Antwort { offen, zugesagt, abgesagt };

// 'O', 'Z', 'A' as stored.
QChar code(Antwort a);
Antwort aus_code(const QString &c);
// "offen", "zugesagt", "abgesagt".
QString text(Antwort a);
// The command-line and import words ("zugesagt", "ja", "abgesagt", "nein", "offen", …); false when none fits.
bool aus_text(const QString &wort, Antwort *a);

// The 14 allergens caterers declare, in their official order: index 0 is allergen 1.
const QStringList &allergene();

// Whether the database has the tables of households and replies (an older
// layout that was not adapted yet has none).
bool modell_da();

// ---- Households -------------------------------------------------------------

// A guest as the address lines need it.
struct Mitglied
{
    int person = 0;
    QString anrede; // as stored, e.g. "Herr", "Frau Dr."
    QString vorname, name;
    bool kind = false;
    bool begleitung = false;
};

struct Anschrift
{
    QStringList zeilen;  // the name lines of the address block
    QString briefanrede; // "Liebe Anna, lieber Max"
};

// The address name lines and the letter salutation built from the members
// (companions are left out; "Familie …" where children or more than two
// adults live together).
Anschrift anschrift_aus(const QList<Mitglied> &mitglieder);

struct Haushalt
{
    int pk = 0;
    QString name;
    QList<int> personen;
    // As used: typed by hand where stored, else built from the members.
    QStringList zeilen;
    QString briefanrede;
    bool zeilen_von_hand = false, anrede_von_hand = false;
};

// The household of that key (pk 0 when there is none).
Haushalt haushalt(int haushalt_pk);
// The household a guest belongs to; a guest without one is a household of one (pk 0).
Haushalt haushalt_von(int person);

// Puts the guests (and their companions) into one new household, named name
// or after its members; households left empty go away. Returns its key.
// An unknown guest number is refused before anything is written.
int haushalt_bilden(const QList<int> &personen, const QString &name = QString());
// Takes the guests (and their companions) out of their households.
void aus_haushalt(const QList<int> &personen);
// Lines and salutation typed by hand; std::nullopt builds them from the members again.
// A control character, a mark that turns the text around or more than the
// column holds is refused (AppError with the reason) before anything is written.
void haushalt_beschriften(int haushalt_pk, const std::optional<QStringList> &zeilen,
                          const std::optional<QString> &briefanrede);

// ---- Companions and age groups ---------------------------------------------

// A companion of guest gast, not yet named ("Begleitung von Max Müller"):
// same place and household as the host (so it needs no address of its own),
// on the host's events with the host's replies. Returns its number.
int begleitung_anlegen(int gast);

// 'E' or 'K': the stored group, else a child when under 18 on stichtag by the birth date.
QChar altersgruppe(const QString &gespeichert, const QDate &geburt, const QDate &stichtag);
// Sets the stored group ('E', 'K', or a null QChar for "from the birth date").
void setze_altersgruppe(const QList<int> &personen, QChar gruppe);

// ---- Meals and allergens ----------------------------------------------------

struct Menue
{
    int pk = 0;
    QString name;
};

// The event's meals in the order they were defined.
QList<Menue> menues(int fest);
// Adds the meals the event does not have yet; returns how many were new.
int menues_anlegen(int fest, const QStringList &namen);

// The guest's allergens (1 to 14) and free-text needs.
QList<int> allergene_von(int person);
void setze_allergene(int person, const QList<int> &allergene, const QString &ernaehrung);

// What the card's page shows of a guest beside the replies.
struct Bedarf
{
    QString altersgruppe; // "E", "K" or empty: from the birth date
    QList<int> allergene;
    QString ernaehrung;
    int begleitung_von = 0; // the host of a companion
    bool operator==(const Bedarf &) const = default;
};
Bedarf bedarf_von(int person);
// Writes the age group, allergens and free text where they differ from
// gelesen: each allergen added or taken away on its own, so that a second
// planner's other allergens stay; an age group or text he changed meanwhile
// that this save changes too refuses the save (AppError, nothing written).
void setze_bedarf(int person, const Bedarf &gelesen, const Bedarf &neu);

// ---- Replies ----------------------------------------------------------------

struct AntwortStand
{
    int person = 0, fest = 0;
    bool vorhanden = false; // a row is stored (otherwise: invited, open)
    bool eingeladen = true;
    QDate gesendet;
    Antwort antwort = Antwort::offen;
    QDate antwort_am;
    QString antwort_wie; // "Brief", "Telefon", "Mail" or empty
    int menue = 0;
    bool operator==(const AntwortStand &) const = default;
};

// A guest's replies: one per event he belongs to, in the events' order, with the event's name.
QList<QPair<QString, AntwortStand>> antworten_von(int person);
AntwortStand lies_antwort(int person, int fest);

struct Ergebnis
{
    bool ok = false;
    QString fehler; // shown already; empty when ok
};

// Writes what differs between gelesen and neu, only where the stored reply
// still holds what was read. Fields another planner changed meanwhile that
// this save changes too are named with both values and the user is asked
// whether to store this save's values over them; his other fields are kept.
// Boxes go through the message service.
Ergebnis speichere_antwort(const AntwortStand &gelesen, const AntwortStand &neu);

// The reply of many guests to one event in one transaction (the command
// line, the overview's bulk edit): only the reply, its date and, when given,
// the meal are written. Companions of the guests follow unless listed
// themselves. Guests not on the event are refused before anything is
// written (AppError), as is a meal the event does not have.
//
// gelesen is what a list showed of the replies to the event (guest -> 'O',
// 'Z', 'A', or 'N' for not invited). Where a guest in it now holds another
// reply than was shown, and not the one being set, another planner changed
// it meanwhile: then nothing is written (AppError naming them), so that his
// answer is not overwritten unseen. Empty: no such check (the command line).
using Gelesen = QHash<int, char>;
void setze_antworten(int fest, const QList<int> &personen, Antwort antwort, const std::optional<QString> &menue,
                     const Gelesen &gelesen = {});

// ---- Bulk edits of the overview --------------------------------------------

// The four flags of the card's first pages, as stored in person.
enum class Merkmal { eingeladen, versendet, verdankt, antwort_erhalten };
QString merkmal_text(Merkmal m); // the card's caption
// Sets one flag of many guests in one statement; only that column is written.
void setze_merkmal(const QList<int> &personen, Merkmal m, bool an);
// Puts the guests on the event's list (those already on it stay as they are)
// or takes them off it (with their replies to it); their companions go with
// them. Returns how many changed.
int zu_fest(const QList<int> &personen, int fest);
int aus_fest(const QList<int> &personen, int fest);
// The meal of guests on the event (0: none); their reply stays. gelesen is
// the meal a list showed (guest -> meal key, 0 none); as with the replies,
// nothing is written where one of them now holds another meal than shown
// and than the one being set.
void setze_menue(int fest, const QList<int> &personen, int menue, const QHash<int, int> &gelesen = {});

// ---- Head counts -----------------------------------------------------------

struct Zahlen
{
    int eingeladen = 0, zugesagt = 0, abgesagt = 0, offen = 0;
    int erwachsene = 0, kinder = 0; // of those who accepted
    QList<QPair<QString, int>> menues;    // every meal of the event, accepted guests choosing it
    QList<QPair<QString, int>> allergene; // those that occur among the accepted guests
};

// Three grouped statements over the event's guests; companions count as guests.
Zahlen zahlen(int fest);
// "Eingeladen: N", … "Menü NAME: N", "Allergen NAME: N".
QStringList zahlen_zeilen(const Zahlen &z);

// An event by its key or its name; 0 when there is none.
int fest_suchen(const QString &schluessel_oder_name);

// ---- The overview as rows ---------------------------------------------------

// The heading and one row per guest of the event: household, name, first
// name, reply, meal, allergens, age group, table; sorted by German rules.
QStringList export_ueberschrift();
QList<QStringList> export_zeilen(int fest);
// The heading and the rows as a tab-separated file, lines ending CR LF, in
// Windows-1252 like the program's other exports or in UTF-8.
QByteArray export_datei(int fest, bool utf8);

} // namespace gaeste
