#pragma once

// The automatic seating plan: a problem (guests, tables, wishes), a plan
// (one seat per guest), its score, a greedy plan and the improving search.
// Pure computation: no database, no widgets.

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

namespace sitzplan {

enum class Form { Rund = 0, Eckig = 1, Ehrentafel = 2 };

struct Tisch
{
    QString name;
    Form form = Form::Rund;
    int plaetze = 8;
    bool ehrentisch = false;
};

// GleicherTisch and NichtGleicherTisch are hard: a plan that breaks one is
// no plan. The other kinds are soft and count their weight when met;
// GernGleicherTisch and LieberNichtGleicherTisch ask only for the table,
// whatever the seats.
enum class Art {
    GleicherTisch = 0,
    Nebeneinander = 1,
    InDerNaehe = 2,
    NichtNebeneinander = 3,
    NichtGleicherTisch = 4,
    GernGleicherTisch = 5,
    LieberNichtGleicherTisch = 6,
};
inline constexpr int letzteArt = 6;
bool istHart(Art art);
QString artText(Art art);

struct Wunsch
{
    int a = 0, b = 0; // guest indexes
    Art art = Art::Nebeneinander;
    int gewicht = 1;
};

constexpr int keinWert = INT_MIN;

struct Gast
{
    QString name;
    int geschlecht = 0; // 0 unknown, 1 Herr, 2 Frau
    bool ehrengast = false;
    // A locked guest keeps the seat of the starting plan.
    bool fest = false;
    std::array<int, 6> wert{keinWert, keinWert, keinWert, keinWert, keinWert, keinWert};
};

struct Einstellungen
{
    int wechselGewicht = 0;          // per Herr/Frau pair side by side
    std::array<int, 6> wertGewicht{}; // per pair at one table with the same rating
    int alleinGewicht = 0;           // lost per guest who knows someone, but nobody at the table
};

struct Problem
{
    std::vector<Gast> gaeste;
    std::vector<Tisch> tische;
    std::vector<Wunsch> wuensche;
    Einstellungen einstellungen;
};

struct Platz
{
    int tisch = -1;
    int platz = -1;
    bool operator==(const Platz &) const = default;
};
using Plan = std::vector<Platz>; // per guest; tisch -1: not seated

// Seats side by side / near (two seats apart at most) at a table of this
// form and size. Round and rectangular tables close the ring; the head
// table is one row.
int abstand(const Tisch &tisch, int p, int q);

struct Bewertung
{
    int64_t punkte = 0;        // the weights of the soft wishes met, and the bonuses, less the penalties
    int harteVerletzt = 0;     // hard wishes broken, guests of honour off the head table, overfull seats
    int unplatziert = 0;       // guests without a seat
    std::vector<int> unerfuellt; // indexes of wishes not met (hard and soft)
    std::vector<int> gastPunkte; // each guest's share of the score
};

Bewertung bewerte(const Problem &problem, const Plan &plan);

// Seats the guests one after the other: groups held together by hard wishes
// first, each at the table with the most wishes met so far that has room.
// Locked guests keep their seats from start.
Plan gierig(const Problem &problem, const Plan &start = {});

struct Optionen
{
    double sekunden = 1.0;
    uint64_t saat = 1;
    int64_t schritte = -1; // when >= 0, the fixed number of moves instead of the time
    int faeden = 1;        // searches side by side in automatisch, 1 or 2
    // Set from another thread: the search stops soon and hands back its
    // best plan so far.
    const std::atomic<bool> *abbruch = nullptr;
};

// Improves a plan by simulated annealing on seat swaps (most of them next
// to a wish partner), moves of whole groups, of rows of seats to another
// table (on a large party also of friends side by side to a friend's
// table) and reversals of rows; never breaks more hard wishes than the start
// does (a start that holds them all keeps them all), never moves a locked
// guest and never seats one the start leaves without a seat. Returns the
// best plan seen; stops when optionen.sekunden have passed (or after
// optionen.schritte moves).
Plan verbessere(const Problem &problem, const Plan &start, const Optionen &optionen);

// What a guest who is not of honour costs at the head table: more than all
// soft wishes together gain, so that such guests sit there only when no
// other seat is left. The search and the exact model count it alike.
int64_t ehrentischKosten(const Problem &problem);

// Households: guests held together by hard wishes for the same table.
struct Haushalte
{
    std::vector<int> wurzel;                   // per guest: the guest that stands for the household
    std::vector<std::vector<int>> mitglieder;  // per such guest its members in order, else empty
};
Haushalte haushalte(const Problem &problem);

// The moves that stand for the usual time when the search is given a number
// of moves: from so many up, a run of more moves never ends below one of
// fewer (it makes the same moves first and keeps the best plan).
int64_t grundSchritte(int gaeste);

// The time the automatic plan takes for so many guests, as the seating
// window and the command line give it: with reading and storing the plan
// the command stays under 2 s for a wedding and under 10 s for a large party.
double rechenzeit(int gaeste);

// Locked guests keep their seats of start; the others are seated anew,
// circle of friends after circle, then the search improves the plan. The
// whole call keeps within optionen.sekunden.
Plan automatisch(const Problem &problem, const Plan &start, const Optionen &optionen);

// For the tests: runs the search for schritte moves from start (a plan that
// holds every hard wish) and tells whether the score it kept up move by move
// is the score counted afresh, and its change the change bewerte sees.
bool sucheZaehltRichtig(const Problem &problem, const Plan &start, uint64_t saat, int64_t schritte);

} // namespace sitzplan
