#pragma once

// Seating problems shaped like real parties, for the benchmark, the demo
// wedding of the screenshots and the tests: couples and families that must
// share a table, circles of friends who like to sit near each other, a few
// who must be kept apart, a head table for the couple.

#include "sitzplan/planer.h"

namespace sitzplan {

Problem beispielFest(int gaeste, int tische, int plaetze, int wuensche, uint64_t saat);

// The same problem with the head table kept for the guests of honour as the
// automatic plan keeps it, written as hard wishes (each guest of honour not
// at one table with each other guest), for a solver that knows only wishes.
// Guests held to a guest of honour by a wish to share a table are spared.
// Meant for problems whose other tables seat all the other guests.
Problem mitEhrentischRegel(Problem problem);

} // namespace sitzplan
