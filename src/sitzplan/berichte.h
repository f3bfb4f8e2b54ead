#pragma once

// The seating plan on paper, through the report renderer: a list per
// table, the alphabetical "Wer sitzt wo?" list for the entrance and place
// cards, several per A4 sheet with cut marks.

#include "output/report.h"
#include "sitzplan/speicher.h"

#include <memory>

namespace sitzplan {

enum class Bericht { Tische, WerSitztWo, Tischkarten };

// Holds the report and the datasets it reads.
struct SitzplanBericht
{
    std::unique_ptr<bericht::Dataset> tische, plaetze, gaeste;
    std::unique_ptr<bericht::Report> report;
};

// Prepared, ready to print or to write as PDF.
SitzplanBericht erstelleBericht(const PlanDaten &daten, Bericht art);
// Writes the report as PDF; false with a German text.
bool schreibePdf(const PlanDaten &daten, Bericht art, const QString &datei, QString *fehler);

} // namespace sitzplan
