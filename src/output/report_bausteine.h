#pragma once

#include "output/report.h"

// The pieces the report templates are built of, for every template: the
// lists, the stationery and the seating program's pages. Sizes in mm.
namespace bericht {

// A text box; content may hold fields ("[name]"), format formats them.
Object text(double left, double top, double width, double height, const QString &content, Font font = {},
            const QString &format = {});
// A hairline from left to left + width.
Object rule(double left, double top, double width);
// A box the template paints itself.
Object bild(const QRectF &mm, Zeichnung zeichnen);
Font arial(double size, bool bold = false, QColor color = Qt::black);
// Fixed text as a template holds it: brackets (in a name, say) would read
// as a field, so they become parentheses.
QString woertlich(QString s);

} // namespace bericht
