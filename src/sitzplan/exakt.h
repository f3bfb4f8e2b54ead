#pragma once

// The seating problem as a mixed-integer model, solved by CBC: the proven
// best plan of a small problem, the yardstick of the search.

#include "sitzplan/planer.h"

namespace sitzplan {

struct ExaktErgebnis
{
    bool geloest = false;      // a plan that holds every hard wish was found
    bool bewiesen = false;     // and no better one exists
    int64_t punkte = 0;        // its score, as bewerte counts it
    Plan plan;
};

// Every guest is seated (the tables must hold them all); locked guests keep
// their seats of start. Gives up after sekunden.
ExaktErgebnis loeseExakt(const Problem &problem, const Plan &start = {}, double sekunden = 60);

// The guests of the tables named divided anew among them, all others kept
// where they sit: a household held together by hard wishes moves as a
// whole, locked guests and households that sit partly elsewhere stay. The
// model counts at table level: the wishes to share a table or not, the
// head table, and wishes about seats as met when the two share a table
// (their seats are not chosen: who comes takes the seats left free). Gives
// the plan with the best such division (bewiesen when no better one
// exists); the caller weighs it with bewerte.
ExaktErgebnis loeseTische(const Problem &problem, const Plan &plan, const std::vector<int> &tische,
                          double sekunden = 10);

} // namespace sitzplan
