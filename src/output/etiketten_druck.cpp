#include "etiketten_druck.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace bericht;

namespace etiketten_druck {

namespace {

QFont schrift(double punkte)
{
    QFont font(resolvedFamily(QStringLiteral("Arial")));
    font.setPointSizeF(punkte);
    font.setKerning(false);
    return font;
}

Object bild(const QRectF &mm, Zeichnung zeichnen)
{
    Object o;
    o.kind = ObjectKind::Bild;
    o.mm = mm;
    o.zeichnen = std::move(zeichnen);
    return o;
}

} // namespace

QRectF textfeld(const bogen::Bogen &b, const QRectF &zelle)
{
    const double rand = std::max({b.randMm, 2.5, b.eckeMm * (1 - 1 / std::sqrt(2.0))});
    return zelle.adjusted(rand, rand, -rand, -rand);
}

namespace {

// The largest size up to groesste at which every line fits box (pixels of
// geraet) across and all lines down; 0 when none does.
double passend(QPaintDevice *geraet, const QRectF &box, const QStringList &zeilen, double groesste)
{
    if (zeilen.isEmpty() || box.width() <= 0 || box.height() <= 0)
        return 0;
    // The size follows from the widest line and the height of all lines;
    // measured again at that size, since glyphs do not scale exactly.
    double punkte = groesste;
    for (int versuch = 0; versuch < 40; ++versuch) {
        const QFontMetricsF m(schrift(punkte), geraet);
        double breit = 0;
        for (const QString &z : zeilen)
            breit = std::max(breit, m.horizontalAdvance(z));
        const double hoch = zeilen.size() * m.height();
        if (breit <= box.width() && hoch <= box.height())
            return punkte;
        const double faktor = std::min(box.width() / std::max(breit, 1e-9), box.height() / std::max(hoch, 1e-9));
        punkte *= std::min(0.98, faktor * 0.995);
    }
    return punkte;
}

} // namespace

double punkteImFeld(const QRectF &feldMm, const QStringList &zeilen, double groesste)
{
    // Measured at the resolution the PDF is written in.
    constexpr double dpi = 600;
    static const QImage geraet = [] {
        QImage b(1, 1, QImage::Format_RGB32);
        b.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        b.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        return b;
    }();
    const double ppm = dpi / 25.4;
    return passend(const_cast<QImage *>(&geraet),
                   QRectF(feldMm.left() * ppm, feldMm.top() * ppm, feldMm.width() * ppm, feldMm.height() * ppm), zeilen,
                   groesste);
}

double zeichneBlock(QPainter &painter, const QRectF &box, const QStringList &zeilen, double ppm, bool mittig,
                    double groesste)
{
    const double punkte = passend(painter.device(), box, zeilen, groesste);
    if (punkte <= 0)
        return 0;
    const QFont font = schrift(punkte);
    const QFontMetricsF m(font, painter.device());
    const double hoch = zeilen.size() * m.height();
    double y = box.top() + (mittig ? (box.height() - hoch) / 2 : 0);
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const QString &z : zeilen) {
        painter.drawText(QPointF(box.left(), y + m.ascent()), z);
        y += m.height();
    }
    painter.restore();
    Q_UNUSED(ppm);
    return punkte;
}

Template etiketten(const bogen::Bogen &b, const QList<QStringList> &bloecke, int start, QPointF versatz)
{
    Template t;
    t.name = QStringLiteral("Etiketten %1").arg(b.name());
    t.blattMm = b.blattMm;
    const int proBlatt = int(b.zellen.size());
    if (proBlatt == 0)
        return t;
    int zelle = std::clamp(start, 1, proBlatt) - 1;
    Page page;
    const auto fertig = [&] {
        page.name = QStringLiteral("Blatt%1").arg(t.pages.size() + 1);
        page.margins = QMarginsF(0, 0, 0, 0);
        t.pages << page;
        page = Page();
    };
    for (const QStringList &block : bloecke) {
        if (block.isEmpty())
            continue;
        if (zelle == proBlatt) {
            fertig();
            zelle = 0;
        }
        const QRectF feld = textfeld(b, b.zellen.at(zelle++)).translated(versatz);
        page.objects << bild(feld, [block](QPainter &p, const QRectF &box, double ppm) {
            zeichneBlock(p, box, block, ppm);
        });
    }
    if (!page.objects.isEmpty())
        fertig();
    return t;
}

Template kalibrierung(const bogen::Bogen &b, QPointF versatz)
{
    Template t;
    t.name = QStringLiteral("Kalibrierung %1").arg(b.name());
    t.blattMm = b.blattMm;
    const QList<QRectF> zellen = b.zellen;
    const double ecke = b.eckeMm;
    const QString name = b.name();
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    Page page;
    page.name = QStringLiteral("Kalibrierung");
    page.margins = QMarginsF(0, 0, 0, 0);
    page.objects << bild(QRectF(QPointF(0, 0), b.blattMm), [=](QPainter &p, const QRectF &, double ppm) {
        QPen pen(Qt::black);
        pen.setWidthF(0.2 * ppm);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (const QRectF &z : zellen) {
            const QRectF r((z.left() + versatz.x()) * ppm, (z.top() + versatz.y()) * ppm, z.width() * ppm,
                           z.height() * ppm);
            p.drawRoundedRect(r, ecke * ppm, ecke * ppm);
            const QPointF c = r.center();
            p.drawLine(c - QPointF(3 * ppm, 0), c + QPointF(3 * ppm, 0));
            p.drawLine(c - QPointF(0, 3 * ppm), c + QPointF(0, 3 * ppm));
        }
    })
                 << bild(textfeld(b, zellen.value(0)).translated(versatz),
                         [=](QPainter &p, const QRectF &box, double ppm) {
                             zeichneBlock(p, box,
                                          {QStringLiteral("Probeseite %1").arg(name),
                                           QStringLiteral("Versatz rechts %1 mm, unten %2 mm")
                                               .arg(deutsch.toString(versatz.x(), 'f', 1),
                                                    deutsch.toString(versatz.y(), 'f', 1)),
                                           QStringLiteral("Auf einen Bogen legen, gegen das Licht"),
                                           QStringLiteral("halten und die Abweichung messen.")},
                                          ppm, false, 9);
                         });
    t.pages << page;
    return t;
}

} // namespace etiketten_druck
