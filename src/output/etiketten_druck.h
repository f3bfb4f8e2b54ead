#pragma once

// Labels on a chosen sheet: each address block in its own label cell, from
// a start position on, centred vertically within the label's margin and
// made smaller (never cut) until it fits; and the calibration page that
// shows where the printer puts the cells.

#include "output/etiketten_bogen.h"
#include "output/report.h"

#include <QList>
#include <QPointF>
#include <QStringList>

class QPainter;

namespace etiketten_druck {

// The largest size the address text is printed in.
inline constexpr double groesstePunkte = 11;

// Smaller than this an address cannot be read on a label or envelope.
inline constexpr double kleinstePunkte = 6;

// Where a block goes inside cell: the cell less the template's margin, at
// least 2.5 mm and clear of round corners.
QRectF textfeld(const bogen::Bogen &b, const QRectF &zelle);

// The pages of the labels: blocks in cell start (1 = top left, counted row
// by row) and on, then on further sheets from their first cell. versatzMm
// moves everything right and down. Empty blocks take no cell; without a
// block there is no page.
bericht::Template etiketten(const bogen::Bogen &b, const QList<QStringList> &bloecke, int start,
                            QPointF versatzMm = {});

// One page with every cell's outline and centre, moved by versatzMm, and
// how to read it: printed on plain paper and laid on a sheet of labels.
bericht::Template kalibrierung(const bogen::Bogen &b, QPointF versatzMm = {});

// The size in points zeichneBlock sets lines in within feldMm (millimetres)
// when printed: the largest up to groesste at which they fit; 0 when the
// field has no room at all.
double punkteImFeld(const QRectF &feldMm, const QStringList &zeilen, double groesste = groesstePunkte);

// Paints lines into box (device pixels) left-aligned at the largest size up
// to groesstePunkte at which every line fits the width and all lines the
// height, centred vertically when mittig (else from the top). The size in
// points it chose.
double zeichneBlock(QPainter &painter, const QRectF &box, const QStringList &zeilen, double pixelsPerMm,
                    bool mittig = true, double groesste = groesstePunkte);

} // namespace etiketten_druck
