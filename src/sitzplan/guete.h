#pragma once

// How good a seating plan is, in terms a couple reads: the wishes met and
// those not, where the points come from, and how far the plan is from the
// best possible one, as far as the exact model proves it.

#include "sitzplan/planer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <vector>

namespace sitzplan {

struct Guete
{
    int wuensche = 0; // every wish between two guests, hard and soft
    int erfuellt = 0;
    std::vector<int> nichtErfuellt; // indexes of the wishes not met
    int64_t punkte = 0;             // the score, as bewerte counts it
    int harteVerletzt = 0;          // such a plan is never called best
    int unplatziert = 0;
    // The score's sources; together they are punkte.
    int64_t ausWuenschen = 0, ausWechsel = 0, ausWerten = 0, ausAllein = 0;
    // Guests not of honour at the head table: the search pays for each
    // what all soft wishes together gain, and so does the bound.
    int fremdeAmEhrentisch = 0;
    int64_t wert = 0; // punkte less that cost: what the bound is compared with
};

Guete guete(const Problem &problem, const Plan &plan);

struct Schranke
{
    bool bekannt = false;     // the solver proved a bound within its time
    bool tischModell = false; // a model per table: seats side by side not counted
    // In the model per table: wishes about seats count as met when the two
    // share a table, Herr and Frau as alternating wherever the numbers let
    // them. The bound then holds, but may lie above any plan.
    bool sitzeGeschaetzt = false;
    bool abgebrochen = false;
    // The process computing it ended without an answer (killed by the
    // system, say): nothing is known.
    bool gescheitert = false;
    int64_t wert = 0;          // no plan has a higher Guete::wert
    int64_t bestesModell = 0;  // seat model: the best plan it found (its wert)
    bool optimumBewiesen = false; // seat model: that plan proven best
};

// The best bound the exact model proves within sekunden; the seat model for
// small plans, the model per table for larger ones. abbruch, once set, keeps
// the solver from starting (the solver itself runs out its time: the
// window that asked no longer waits for it).
Schranke schranke(const Problem &problem, const Plan &start, double sekunden,
                  const std::atomic<bool> *abbruch = nullptr);

// The bound of the models without seats alone (per table and per pair of
// households), whatever the plan's size: for plans the seat model is too
// slow for, and to check them against its optimum.
Schranke schrankeOhneSitze(const Problem &problem, const Plan &start, double sekunden,
                           const std::atomic<bool> *abbruch = nullptr);

// "23 von 25 Wünschen erfüllt; 2 nicht: …" and the score's sources; with a
// bound, how close the plan is to the best possible one.
QStringList gueteText(const Problem &problem, const Guete &g, const Schranke *s = nullptr);
// Where the points come from, in words: "12 aus erfüllten Wünschen, 40
// für Herr und Frau nebeneinander".
QString punkteQuellen(const Problem &problem, const Guete &g);
// The same in a few words, for a status bar: "23 von 25 Wünschen erfüllt ·
// Bestmöglicher Plan".
QString gueteKurztext(const Guete &g, const Schranke &s);

} // namespace sitzplan
