#pragma once

// Seating problems shaped like real parties, for the benchmark, the demo
// wedding of the screenshots and the tests: couples and families that must
// share a table, circles of friends who like to sit near each other, a few
// who must be kept apart, a head table for the couple.

#include "sitzplan/planer.h"

namespace sitzplan {

Problem beispielFest(int gaeste, int tische, int plaetze, int wuensche, uint64_t saat);

} // namespace sitzplan
