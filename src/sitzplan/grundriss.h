#pragma once

// Where tables, seats and the seats' name labels lie on the floor plan, in
// the plan's units (about a pixel at zoom 1), and the floor plan painted on
// any device: the window's scene and the printed plan share these.

#include "sitzplan/speicher.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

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
};
NamensLage namensLage(const Tisch &t, int s);

// Longest label in plan units; longer names are shortened with "…".
inline constexpr double namenBreite = 120;
inline constexpr double namenSchrift = 9; // pixel size of a label's font

// Paints the whole floor plan into ziel (device units), fitted and centred:
// tables with their names, seats with initials and the guests' names.
void zeichneGrundriss(QPainter &painter, const PlanDaten &daten, const QRectF &ziel);

} // namespace sitzplan
