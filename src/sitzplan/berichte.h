#pragma once

// The seating plan on paper, through the report renderer: the floor plan,
// a list per table, the alphabetical "Wer sitzt wo?" list for the entrance
// and place cards, several per A4 sheet with cut marks or one folded A6 each.

#include "output/report.h"
#include "sitzplan/speicher.h"

#include <functional>
#include <memory>
#include <vector>

namespace sitzplan {

enum class Bericht { Tische, WerSitztWo, Tischkarten, Plan, TischkartenA6 };

// Holds the report and the datasets it reads.
struct SitzplanBericht
{
    std::unique_ptr<bericht::Dataset> tische, plaetze, gaeste;
    std::unique_ptr<bericht::Report> report;
};

// The lines of text as they fit a box breiteMm wide in font, broken between
// words (a word wider than the box anywhere), marks that turn the text
// around left out as the renderer leaves them out. A one-line field cuts
// what does not fit: what must be read whole is split with this first.
QStringList textZeilen(const QString &text, double breiteMm, const bericht::Font &font);

// The file name a dialog suggests, e.g. "Tischkarten Hochzeit.pdf".
QString dateiVorschlag(const PlanDaten &daten, Bericht art);

// Guests in alphabetical order as German readers expect it and as the main
// program's lists have it (ä with a, ö with o, ü with u, ß as ss), by name,
// then first name, whatever locale the program runs under.
bool alphabetischVor(const GastZeile &a, const GastZeile &b);

// Prepared, ready to print or to write as PDF. Place cards: with nurKarten,
// only the cards of those guests (gast_pk), e.g. the ones that changed.
SitzplanBericht erstelleBericht(const PlanDaten &daten, Bericht art, const std::vector<int> *nurKarten = nullptr);
// Writes the report that bauen makes as PDF (one that cannot be made
// throws AppError); false with a German text.
bool pdfSchreiben(const std::function<SitzplanBericht()> &bauen, const QString &datei, QString *fehler);
// Writes the report as PDF; false with a German text.
bool schreibePdf(const PlanDaten &daten, Bericht art, const QString &datei, QString *fehler,
                 const std::vector<int> *nurKarten = nullptr);

} // namespace sitzplan
