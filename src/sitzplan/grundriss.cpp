#include "sitzplan/grundriss.h"

#include "data/feldregeln.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace sitzplan {

QPointF sitzLage(const Tisch &t, int s, QSizeF &tischGroesse)
{
    const int n = std::max(1, t.plaetze);
    switch (t.form) {
    case Form::Rund: {
        const double r = 30 + 6 * n;
        tischGroesse = QSizeF(2 * r, 2 * r);
        const double w = 2 * M_PI * s / n - M_PI / 2;
        return {(r + 24) * std::cos(w), (r + 24) * std::sin(w)};
    }
    case Form::Eckig: {
        const int oben = (n + 1) / 2;
        tischGroesse = QSizeF(46 * oben, 70);
        if (s < oben)
            return {-tischGroesse.width() / 2 + 23 + 46 * s, -59};
        const int k = s - oben;
        return {tischGroesse.width() / 2 - 23 - 46 * k, 59};
    }
    case Form::Ehrentafel:
        // Seats along one side only: the couple and their guests of honour
        // face the room.
        tischGroesse = QSizeF(80 * n, 50);
        return {-tischGroesse.width() / 2 + 40 + 80 * s, -49};
    }
    return {};
}

NamensLage namensLage(const Tisch &t, int s)
{
    QSizeF groesse;
    const QPointF sitz = sitzLage(t, s, groesse);
    NamensLage l;
    if (t.form == Form::Rund) {
        // Outwards along the radius, upright: right of the table the name
        // starts at the seat, left of it the name ends there.
        const double laenge = std::hypot(sitz.x(), sitz.y());
        const QPointF richtung = laenge > 0 ? sitz / laenge : QPointF(0, -1);
        if (std::abs(richtung.x()) < 0.35) {
            l.mittig = true;
            l.anker = sitz + QPointF(0, richtung.y() > 0 ? 27 : -27);
        } else {
            // Beside the seat, clear of its circle, a little outwards.
            l.rechtsbuendig = richtung.x() < 0;
            l.anker = sitz + QPointF(richtung.x() < 0 ? -22 : 22, richtung.y() * 8);
        }
        return l;
    }
    // Seats in a row stand closer than a name is long: the names stand
    // upright away from the table, one beside the other.
    const bool oben = sitz.y() < 0;
    l.anker = sitz + QPointF(0, oben ? -21 : 21);
    l.drehung = oben ? -90 : 90;
    return l;
}

namespace {

QRectF planGrenzen(const PlanDaten &d)
{
    QRectF alles;
    for (const TischZeile &z : d.tische) {
        QSizeF g;
        sitzLage(z.tisch, 0, g);
        const double rand = namenBreite + 40;
        const QRectF tisch(-g.width() / 2 - rand, -g.height() / 2 - rand, g.width() + 2 * rand,
                           g.height() + 2 * rand);
        QTransform t;
        t.translate(z.x, z.y);
        t.rotate(z.drehung);
        t.scale(z.groesse > 0 ? z.groesse : 1, z.groesse > 0 ? z.groesse : 1);
        alles = alles.united(t.mapRect(tisch));
    }
    return alles;
}

} // namespace

void zeichneGrundriss(QPainter &p, const PlanDaten &d, const QRectF &ziel)
{
    const QRectF grenzen = planGrenzen(d);
    if (grenzen.isEmpty())
        return;
    const double massstab = std::min(ziel.width() / grenzen.width(), ziel.height() / grenzen.height());
    p.save();
    p.translate(ziel.center());
    p.scale(massstab, massstab);
    p.translate(-grenzen.center());
    std::vector<std::vector<const GastZeile *>> belegt(d.tische.size());
    for (int t = 0; t < int(d.tische.size()); ++t)
        belegt[t].assign(std::max(0, d.tische[t].tisch.plaetze), nullptr);
    for (const GastZeile &g : d.gaeste)
        if (g.platzierbar() && g.tisch >= 0 && g.tisch < int(belegt.size()) && g.platz >= 0 &&
            g.platz < int(belegt[g.tisch].size()))
            belegt[g.tisch][g.platz] = &g;

    QFont schrift(QStringLiteral("Arial"));
    schrift.setPixelSize(int(namenSchrift));
    QFont initialen = schrift;
    initialen.setPixelSize(11);
    initialen.setBold(true);
    QFont tischSchrift = schrift;
    tischSchrift.setPixelSize(14);
    tischSchrift.setBold(true);
    const QFontMetricsF masse(schrift);
    const QColor holz(0x8a, 0x6d, 0x3b);
    for (int t = 0; t < int(d.tische.size()); ++t) {
        const TischZeile &z = d.tische[t];
        QSizeF g;
        sitzLage(z.tisch, 0, g);
        p.save();
        p.translate(z.x, z.y);
        p.rotate(z.drehung);
        p.scale(z.groesse > 0 ? z.groesse : 1, z.groesse > 0 ? z.groesse : 1);
        const QRectF platte(-g.width() / 2, -g.height() / 2, g.width(), g.height());
        p.setPen(QPen(holz, 2));
        p.setBrush(z.tisch.ehrentisch ? QColor(0xf7, 0xdd, 0xe2) : QColor(0xf3, 0xe9, 0xd2));
        if (z.tisch.form == Form::Rund)
            p.drawEllipse(platte);
        else
            p.drawRect(platte);
        p.setFont(tischSchrift);
        p.setPen(Qt::black);
        p.drawText(platte, Qt::AlignCenter | Qt::TextWordWrap, feldregeln::sichtbar(z.tisch.name));
        for (int s = 0; s < z.tisch.plaetze; ++s) {
            const QPointF lage = sitzLage(z.tisch, s, g);
            const GastZeile *gast = belegt[t][s];
            p.setPen(QPen(Qt::darkGray, 1));
            p.setBrush(gast ? QColor(0xcf, 0xe3, 0xf6) : QColor(Qt::white));
            p.drawEllipse(lage, 18, 18);
            if (!gast)
                continue;
            p.setPen(Qt::black);
            p.setFont(initialen);
            p.drawText(QRectF(lage.x() - 18, lage.y() - 18, 36, 36), Qt::AlignCenter, feldregeln::sichtbar(gast->initialen));
            const NamensLage l = namensLage(z.tisch, s);
            const QString name = masse.elidedText(gast->anzeigename(), Qt::ElideRight, namenBreite);
            const double breite = masse.horizontalAdvance(name);
            p.setFont(schrift);
            p.save();
            p.translate(l.anker);
            p.rotate(l.drehung);
            const double x = l.mittig ? -breite / 2 : l.rechtsbuendig ? -breite : 0;
            p.drawText(QPointF(x, masse.ascent() / 2 - 1), feldregeln::sichtbar(name));
            p.restore();
        }
        p.restore();
    }
    p.restore();
}

} // namespace sitzplan
