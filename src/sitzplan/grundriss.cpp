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
        // Only the seat straight above or below the table takes its name
        // centred: on a large table the seats beside it are so close that
        // two centred names would lie over each other.
        const int n = std::max(1, t.plaetze);
        if (std::abs(richtung.x()) < std::min(0.35, std::sin(M_PI / n) - 1e-6)) {
            l.mittig = true;
            l.anker = sitz + QPointF(0, richtung.y() > 0 ? 27 : -27);
            l.wachsen = richtung.y() > 0 ? 1 : -1;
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

double ersteZeile(const NamensLage &l, int n, double lineSpacing)
{
    if (l.wachsen < 0)
        return lineSpacing / 2 - n * lineSpacing;
    if (l.wachsen > 0)
        return -lineSpacing / 2;
    return -lineSpacing * n / 2;
}

int namensZeilen(const Tisch &t, int s)
{
    if (t.form != Form::Rund || t.plaetze < 3)
        return 2;
    const NamensLage hier = namensLage(t, s);
    if (hier.mittig)
        return 2;
    // Two lines of the label font and a pixel between the labels.
    const double zwei = 2 * 11 + 1;
    for (const int n : {(s + 1) % t.plaetze, (s + t.plaetze - 1) % t.plaetze}) {
        const NamensLage da = namensLage(t, n);
        if (!da.mittig && da.rechtsbuendig == hier.rechtsbuendig && std::abs(da.anker.y() - hier.anker.y()) < zwei)
            return 1;
    }
    return 2;
}

NamensText namensText(const QString &name, const QString &familie, int zeilenMax)
{
    NamensText ergebnis;
    QFont schrift(familie);
    schrift.setPixelSize(int(namenSchrift));
    const QFontMetricsF voll(schrift);
    if (voll.horizontalAdvance(name) <= namenBreite) {
        ergebnis.zeilen = {name};
        return ergebnis;
    }
    // Two lines split at the space that makes the longer line shortest.
    QStringList zeilen{name};
    double laengste = voll.horizontalAdvance(name);
    for (int at = zeilenMax > 1 ? name.indexOf(QLatin1Char(' ')) : -1; at > 0;
         at = name.indexOf(QLatin1Char(' '), at + 1)) {
        const QStringList teile{name.left(at), name.mid(at + 1)};
        const double l = std::max(voll.horizontalAdvance(teile[0]), voll.horizontalAdvance(teile[1]));
        if (l < laengste) {
            laengste = l;
            zeilen = teile;
        }
    }
    ergebnis.zeilen = zeilen;
    if (laengste <= namenBreite)
        return ergebnis;
    // Smaller, down to two thirds; past that the lines are shortened.
    ergebnis.mass = std::max(2.0 / 3.0, namenBreite / laengste);
    const double platz = namenBreite / ergebnis.mass;
    for (QString &z : ergebnis.zeilen)
        z = voll.elidedText(z, Qt::ElideRight, platz);
    return ergebnis;
}

QRectF tischFlaeche(const TischZeile &z)
{
    QSizeF g;
    sitzLage(z.tisch, 0, g);
    const double rand = namenBreite + 40;
    const QRectF tisch(-g.width() / 2 - rand, -g.height() / 2 - rand, g.width() + 2 * rand, g.height() + 2 * rand);
    QTransform t;
    t.translate(z.x, z.y);
    t.rotate(z.drehung);
    t.scale(z.groesse > 0 ? z.groesse : 1, z.groesse > 0 ? z.groesse : 1);
    return t.mapRect(tisch);
}

QPointF freieLage(const std::vector<TischZeile> &tische, const Tisch &neu)
{
    TischZeile probe;
    probe.tisch = neu;
    const QRectF eigene = tischFlaeche(probe); // around (0, 0)
    if (tische.empty())
        return {0, 0};
    QRectF alles;
    std::vector<QRectF> belegt;
    for (const TischZeile &z : tische) {
        belegt.push_back(tischFlaeche(z));
        alles = alles.united(belegt.back());
    }
    const auto frei = [&](const QPointF &mitte) {
        const QRectF r = eigene.translated(mitte);
        for (const QRectF &b : belegt)
            if (r.intersects(b))
                return false;
        return true;
    };
    // Rows as wide as the tables there, at least four new tables across.
    const double schritt = 20;
    const double breite = std::max(alles.width(), 4 * eigene.width());
    for (double y = alles.top() - eigene.top(); y <= alles.bottom() - eigene.top(); y += schritt)
        for (double x = alles.left() - eigene.left(); x + eigene.right() <= alles.left() + breite; x += schritt)
            if (frei({x, y}))
                return {x, y};
    return {alles.left() - eigene.left(), alles.bottom() - eigene.top()};
}

namespace {

QRectF planGrenzen(const PlanDaten &d)
{
    QRectF alles;
    for (const TischZeile &z : d.tische)
        alles = alles.united(tischFlaeche(z));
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
            const NamensText name = namensText(gast->anzeigename(), schrift.family(), namensZeilen(z.tisch, s));
            p.setFont(schrift);
            p.save();
            p.translate(l.anker);
            p.rotate(l.drehung);
            p.scale(name.mass, name.mass);
            // The lines centred on the anchor across the label's direction.
            const double abstand = masse.lineSpacing();
            double oben = ersteZeile(l, int(name.zeilen.size()), abstand);
            for (const QString &zeile : name.zeilen) {
                const QString sichtbar = feldregeln::sichtbar(zeile);
                const double breite = masse.horizontalAdvance(sichtbar);
                const double x = l.mittig ? -breite / 2 : l.rechtsbuendig ? -breite : 0;
                p.drawText(QPointF(x, oben + masse.ascent()), sichtbar);
                oben += abstand;
            }
            p.restore();
        }
        p.restore();
    }
    p.restore();
}

} // namespace sitzplan
