#include "report_bausteine.h"

namespace bericht {

Object text(double left, double top, double width, double height, const QString &content, Font font,
            const QString &format)
{
    Object o;
    o.mm = QRectF(left, top, width, height);
    o.text = content;
    o.font = std::move(font);
    o.format = format;
    return o;
}

Object rule(double left, double top, double width)
{
    Object o;
    o.kind = ObjectKind::Rule;
    o.mm = QRectF(left, top, width, 0);
    return o;
}

Object bild(const QRectF &mm, Zeichnung zeichnen)
{
    Object o;
    o.kind = ObjectKind::Bild;
    o.mm = mm;
    o.zeichnen = std::move(zeichnen);
    return o;
}

Font arial(double size, bool bold, QColor color)
{
    return Font{QStringLiteral("Arial"), size, bold, color};
}

QString woertlich(QString s)
{
    return s.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
}

} // namespace bericht
