#pragma once

// Where tables, seats and the seats' name labels lie on the floor plan, in
// the plan's units (about a pixel at zoom 1), and the floor plan painted on
// any device: the window's scene and the printed plan share these.

#include "sitzplan/speicher.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QRectF;

namespace sitzplan {

// Seat s of a table relative to the table's centre, in the order that makes
// side-by-side seats neighbours in the planner's sense; tischGroesse is the
// table top's size.
QPointF sitzLage(const Tisch &t, int s, QSizeF &tischGroesse);

// A seat's name label: it starts at anker (relative to the table's centre)
// and runs in direction drehung (degrees, 0 = to the right), away from the
// table, so that neighbouring names never cover each other. rechtsbuendig:
// the text ends at anker (names on the left of a round table read towards it).
struct NamensLage
{
    QPointF anker;
    double drehung = 0;
    bool rechtsbuendig = false;
    bool mittig = false; // centred on anker (above and below a round table)
    // A name on two lines: they grow away from the seat (-1 upwards, 1
    // downwards) or are centred on anker (0).
    int wachsen = 0;
};
// Where the first of n lines of lineSpacing each starts across the label's
// direction, relative to anker.
double ersteZeile(const NamensLage &l, int n, double lineSpacing);
NamensLage namensLage(const Tisch &t, int s);

// Longest label in plan units; longer names are wrapped and made smaller.
inline constexpr double namenBreite = 120;
inline constexpr double namenSchrift = 9; // pixel size of a label's font

// A guest's name as it fits a seat's label: on one line when it fits, else
// broken between its words into two lines, and only then drawn smaller
// (down to two thirds); what still does not fit is shortened with "…".
struct NamensText
{
    QStringList zeilen;
    double mass = 1; // the scale the lines are drawn at (font of namenSchrift pixels)
};
NamensText namensText(const QString &name, const QString &familie = QStringLiteral("Arial"), int zeilen = 2);
// The lines seat s's name may take: one where the labels of the seats
// beside it are closer than two lines (the sides of a large round table).
int namensZeilen(const Tisch &t, int s);

// The floor taken by a table with its seats and their names, in the plan's
// coordinates (moved, turned and scaled as the table is).
QRectF tischFlaeche(const TischZeile &z);

// The centre of a new table where its floor meets no other table's: the
// first free spot in rows from the top left of the tables there, else below
// them all.
QPointF freieLage(const std::vector<TischZeile> &tische, const Tisch &neu);

// Paints the whole floor plan into ziel (device units), fitted and centred:
// tables with their names, seats with initials and the guests' names.
void zeichneGrundriss(QPainter &painter, const PlanDaten &daten, const QRectF &ziel);

} // namespace sitzplan
