#pragma once

// Late changes: after guests declined or came, the plan is mended with as
// few guests moved as it takes, and what changed is listed, so that only
// those place cards and table lists are printed again.

#include "sitzplan/speicher.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace sitzplan {

// Guests seated in start keep their seats; the others are seated, then the
// search may move the newcomers' wish partners and guests not of honour at
// the head table too, but that plan is taken only when it gains at least
// schwelle points per guest it moves besides (a plan that breaks fewer hard
// wishes always wins). schwelle < 0: the mean weight of the soft wishes,
// twice.
Plan neuSetzen(const Problem &problem, const Plan &start, const Optionen &optionen, int64_t schwelle = -1);

// Guests seated in start (a seat there) now elsewhere or without a seat.
int umgesetzt(const Plan &start, const Plan &plan);

struct Aenderungen
{
    std::vector<int> karten;  // gast_pk of the place cards to print again (new guests, other table)
    std::vector<int> weg;     // gast_pk of guests seated before who have no seat now
    std::vector<int> tische;  // indexes of the tables whose list changed
    int umgesetzt = 0;        // seated before, at another seat now
    int neu = 0;              // seated now, without a seat before
    bool leer() const { return karten.empty() && weg.empty() && tische.empty(); }
};

// From the plan before to the plan after (the same event, the same tables).
Aenderungen aenderungen(const PlanDaten &vorher, const PlanDaten &nachher);

// "2 Gäste umgesetzt, 3 neu gesetzt. Neu drucken: Tischkarten von …; Listen
// der Tische …"
QString aenderungsText(const PlanDaten &nachher, const Aenderungen &a);

} // namespace sitzplan
