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

} // namespace sitzplan
