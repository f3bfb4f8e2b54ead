#pragma once

// The seating plan of one event in the database: the seating program's own
// tables (created when missing), read and written as a whole under a
// version number, so that two planners never overwrite each other.

#include "data/abgleich.h"
#include "sitzplan/planer.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

class QSqlQuery;

namespace sitzplan {

struct GastZeile
{
    int gastPk = 0;
    int personPk = 0;
    QString name;      // as the card shows it now
    QString vorname;
    QString initialen; // filled from the names when empty
    QString anrede;
    QString ort;
    std::array<std::optional<int>, 6> wert;
    int punkte = 0;
    bool eingeladen = true; // invited to dinner on the card
    bool imFest = true;     // still assigned to the event on the card
    bool ehrengast = false;
    bool fest = false;      // locked to its seat
    int tisch = -1;         // index into PlanDaten::tische, -1 when not seated
    int platz = -1;
    // From the reply to the event, where the database keeps replies: a guest
    // who declined is no longer coming; his meal and allergens as the
    // kitchen needs them.
    bool abgesagt = false;
    QString menue;
    QString allergene; // "Erdnüsse, Milch; vegan"

    // Not invited, no longer in the event or declined: shown as such, never seated.
    bool platzierbar() const { return eingeladen && imFest && !abgesagt; }
    QString anzeigename() const;
};

struct TischZeile
{
    Tisch tisch;
    double x = 0, y = 0;   // centre on the floor plan, in centimetres
    double drehung = 0;    // degrees
    double groesse = 1;    // scale of the drawing
};

struct WunschZeile
{
    int gastA = 0, gastB = 0; // gast_pk
    Art art = Art::Nebeneinander;
    int gewicht = 1;
};

// What a weight may be: a wish 1 to 100, a setting 0 (off) to 100, as the
// wishes dialog gives them. Larger ones would let one wish outweigh all
// others (and a sum of them overflow the score).
inline constexpr int hoechstesGewicht = 100;

// The seats a table of the plan has at the most, in the window and in the
// plan alike.
inline constexpr int plaetzeHoechstens = 60;

struct PlanDaten
{
    int festPk = 0;
    QString festName;
    qint64 version = 0;
    qint64 kennung = 0; // the plan row's random mark, drawn when it was made
    Einstellungen einstellungen;
    std::array<QString, 6> wertNamen;
    std::vector<GastZeile> gaeste;
    std::vector<TischZeile> tische;
    std::vector<WunschZeile> wuensche;
    // Weights read outside what the wishes dialog gives (written past it,
    // by another program or by hand) are brought within it; this says which.
    QString begrenzt;

    int gastIndex(int gastPk) const;
    // The planner's view: guests who may be seated (others are left out and
    // map to -1), the wishes among them; with nurUnplatzierte every guest
    // seated now is locked.
    Problem problem(bool nurUnplatzierte, std::vector<int> &gastVonIndex, Plan &start) const;
    // Takes a plan of problem() back into the rows, with each guest's points.
    void uebernehme(const std::vector<int> &gastVonIndex, const Plan &plan, const Problem &problem);

    // A table's name and seat count; guests on seats that go return to the
    // list. Empty, or a German text why nothing was changed.
    QString tischAendern(int tisch, const QString &name, int plaetze);
    // A guest's initials (empty: filled from the names) and rating values.
    QString gastAendern(int gastPk, const QString &initialen, const std::array<std::optional<int>, 6> &wert);
    // The same edit carried over to this plan as read again after another
    // planner saved: of the guest as the dialog showed it (gelesen), only
    // what the user changed is set, and a value the other planner changed
    // to something else is a question (see abgleich). The guest may be gone.
    enum class Abgleich { uebernommen, weg, abgebrochen };
    Abgleich gastAbgleichen(const GastZeile &gelesen, const QString &initialen,
                            const std::array<std::optional<int>, 6> &wert, abgleich::Antworten &antworten);
    // The user's name of rating value k (0..5), or "Wert k+1".
    QString wertName(int k) const;
    // A head table there, and no guest who may be seated is of honour: the
    // automatic plan would leave it empty.
    bool ehrentischOhneEhrengast() const;
};

QString initialenAus(const QString &vorname, const QString &name);

// A wish's kind as sp_wunsch stores it, and back: the wishes about the table
// go in as the seat wish of the same sense with the mark tischweit, so that
// an older program, which knows no kind above "nicht am selben Tisch", reads
// them as soft wishes of the same sense. Without the column (tischweit
// false) the kind goes in as it is.
struct GespeicherterWunsch
{
    int art = 0;
    bool tischweit = false;
};
GespeicherterWunsch gespeicherterWunsch(Art art, bool tischweit = true);
Art gelesenerWunsch(int art, bool tischweit);

class Speicher
{
public:
    explicit Speicher(QSqlDatabase db) : m_db(std::move(db)) {}

    // Creates the seating tables that are missing. False with a German
    // text when the server refuses.
    bool tabellenAnlegen(QString *fehler);

    // Events by name; the key of an event or 0.
    QStringList feste(QString *fehler = nullptr);
    int festSuchen(const QString &name, QString *fehler = nullptr);

    // On failure daten stay as they were.
    bool laden(int festPk, PlanDaten &daten, QString *fehler);

    enum class Ergebnis { Gespeichert, Konflikt, Fehler };
    // Writes the whole plan in one transaction when nobody has changed it
    // since daten.version was read; then daten.version is the new one. A
    // guest deleted meanwhile loses seat and wishes with the plan written;
    // when the event's guests changed meanwhile, daten is read anew.
    Ergebnis speichern(PlanDaten &daten, QString *fehler);

    // Puts the event's guests who accepted (with auchOffene also those who
    // have not answered yet), companions included, on the event's guest
    // list, as the main program's hand-over does; those on it stay. Returns
    // how many were added, -1 with a German text on failure. On a database
    // without replies per event nobody is added.
    int zusagenUebernehmen(int festPk, bool auchOffene, QString *fehler);

    static QString konfliktText();
    // The connection the plan is read on, for the readers beside it.
    QSqlDatabase verbindung() const { return m_db; }

private:
    static bool antwortenDa(QSqlQuery &q);
    static bool antwortenLesen(QSqlQuery &q, int festPk, PlanDaten &d, QString *text);
    // A connection the server dropped (restarted, killed, network gone) is
    // opened anew before the next load or save instead of failing for good.
    void verbinden();

    QSqlDatabase m_db;
    // The plan and version whose last save ended with its COMMIT answer lost:
    // a conflict on it next may be that very save.
    // Whether sp_wunsch holds the mark of wishes about the table (see
    // gespeicherterWunsch), looked up once; a helper who may not add it
    // stores them as before. 0 not known yet, 1 yes, -1 no.
    bool tischweitDa(QSqlQuery &q);
    int m_tischweit = 0;
    int m_unbekanntFest = 0;
    qint64 m_unbekanntVersion = -1;
};

// One statement with positional values on q; false with the server's text
// in fehler. The seating program's readers and writers share it.
bool ausfuehren(QSqlQuery &q, const QString &sql, const QVariantList &werte, QString *fehler);

} // namespace sitzplan
