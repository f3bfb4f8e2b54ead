#pragma once

// Fills a database created by create_db with realistic guests through bulk
// multi-row INSERTs, for the benchmarks. Deterministic for a given seed.

#include <QSqlDatabase>

namespace bench {

struct GeneratedRows
{
    int guests = 0;
    int numbers = 0;
    int events = 0;
    int gifts = 0;
    int remarks = 0;
};

// Replaces the first rows of the schema with six events, four number kinds,
// four salutations and `places` places (Swiss and German towns, a town
// appearing with several postal codes). Throws DbError.
void fillMasterData(QSqlDatabase db, int places);

// Adds `count` guests with the keys firstKey, firstKey + 1, ...: German and
// Swiss names with umlauts, an address in one of the places, 1-3 contact
// numbers, 1-2 events, 0-3 gifts, a remark for about every second guest.
// Needs fillMasterData first. Throws DbError.
GeneratedRows addGuests(QSqlDatabase db, int firstKey, int count, int places, unsigned seed);

} // namespace bench
