#include "sitzplan/berichte.h"

#include "db/app_error.h"
#include "output/report_ausgabe.h"
#include "sitzplan/grundriss.h"

#include <QCollator>
#include <QPainter>

#include <algorithm>

namespace sitzplan {

bool alphabetischVor(const GastZeile &a, const GastZeile &b)
{
    static const QCollator deutsch = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int c = deutsch.compare(a.name, b.name);
    return c != 0 ? c < 0 : deutsch.compare(a.vorname, b.vorname) < 0;
}

namespace {

using namespace bericht;

Object text(double x, double y, double w, double h, const QString &t, Font f = {})
{
    Object o;
    o.kind = ObjectKind::Text;
    o.mm = QRectF(x, y, w, h);
    o.text = t;
    o.font = f;
    return o;
}

Object linie(double x, double y, double w)
{
    Object o;
    o.kind = ObjectKind::Rule;
    o.mm = QRectF(x, y, w, 0);
    return o;
}

Font arial(double size, bool bold = false)
{
    return Font{QStringLiteral("Arial"), size, bold, Qt::black};
}

// Brackets in a name would read as a field of the template.
QString woertlich(QString s)
{
    return s.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
}

} // namespace

SitzplanBericht erstelleBericht(const PlanDaten &d, Bericht art, const std::vector<int> *nurKarten)
{
    SitzplanBericht b;
    b.tische = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetTisch"));
    b.plaetze = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetPlatz"));
    b.gaeste = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetGast"));

    QList<QVariantList> tischZeilen, platzZeilen, gastZeilen;
    for (int t = 0; t < int(d.tische.size()); ++t)
        tischZeilen.append(QVariantList{t, d.tische[t].tisch.name});
    std::vector<const GastZeile *> sitzen;
    for (const GastZeile &g : d.gaeste)
        if (g.tisch >= 0 && g.platzierbar())
            sitzen.push_back(&g);
    std::sort(sitzen.begin(), sitzen.end(), [](const GastZeile *a, const GastZeile *b) {
        return a->tisch != b->tisch ? a->tisch < b->tisch : a->platz < b->platz;
    });
    for (const GastZeile *g : sitzen)
        platzZeilen.append(QVariantList{g->tisch, g->platz + 1, g->anzeigename(), g->anrede});
    std::sort(sitzen.begin(), sitzen.end(),
              [](const GastZeile *a, const GastZeile *b) { return alphabetischVor(*a, *b); });
    const bool karten = art == Bericht::Tischkarten || art == Bericht::TischkartenA6;
    for (const GastZeile *g : sitzen)
        if (!karten || !nurKarten || std::find(nurKarten->begin(), nurKarten->end(), g->gastPk) != nurKarten->end())
            gastZeilen.append(QVariantList{
            QString(g->vorname.isEmpty() ? g->name : g->name + QStringLiteral(", ") + g->vorname),
            d.tische[g->tisch].tisch.name, g->platz + 1, g->anzeigename()});
    b.tische->setRows({QStringLiteral("nr"), QStringLiteral("name")}, tischZeilen);
    b.plaetze->setRows({QStringLiteral("nr"), QStringLiteral("platz"), QStringLiteral("gast"), QStringLiteral("anrede")},
                       platzZeilen);
    b.plaetze->setMaster(QStringLiteral("frxDBDatasetTisch"), QStringLiteral("nr"));
    b.gaeste->setRows({QStringLiteral("name"), QStringLiteral("tisch"), QStringLiteral("platz"),
                       QStringLiteral("karte")},
                      gastZeilen);

    const QString fest = woertlich(d.festName);
    // The floor plan paints itself from a copy of the plan, as it is now.
    const auto plan = std::make_shared<const PlanDaten>(d);
    Page page;
    page.name = QStringLiteral("Page1");
    Template layout;
    switch (art) {
    case Bericht::Tische:
        page.bands = {
            Band{BandKind::ReportTitle, 12, {},
                 {text(0, 1, 130, 9, QStringLiteral("Sitzplan – %1").arg(fest), arial(16, true)),
                  text(140, 2, 50, 5, QStringLiteral("[Date]"))}},
            Band{BandKind::MasterData, 9, QStringLiteral("frxDBDatasetTisch"),
                 {text(0, 2, 120, 6, QStringLiteral("[Tisch.name]"), arial(12, true)), linie(0, 8.5, 190)},
                 true},
            Band{BandKind::DetailData, 6, QStringLiteral("frxDBDatasetPlatz"),
                 {text(4, 1, 16, 5, QStringLiteral("[Platz.platz]")), text(20, 1, 110, 5, QStringLiteral("[Platz.gast]")),
                  text(130, 1, 50, 5, QStringLiteral("[Platz.anrede]"))}},
        };
        layout.name = QStringLiteral("sitzplan_tische");
        break;
    case Bericht::WerSitztWo:
        page.bands = {
            Band{BandKind::ReportTitle, 14, {},
                 {text(0, 1, 130, 9, QStringLiteral("Wer sitzt wo? – %1").arg(fest), arial(16, true)),
                  linie(0, 12, 190)}},
            Band{BandKind::MasterData, 7, QStringLiteral("frxDBDatasetGast"),
                 {text(0, 1, 110, 6, QStringLiteral("[Gast.name]"), arial(11)),
                  text(115, 1, 55, 6, QStringLiteral("[Gast.tisch]"), arial(11, true)),
                  text(170, 1, 20, 6, QStringLiteral("Pl. [Gast.platz]"), arial(11))}},
        };
        layout.name = QStringLiteral("sitzplan_wer_sitzt_wo");
        break;
    case Bericht::Tischkarten: {
        // Two columns of cards 95 x 55 mm; the rules along each card's
        // edges are the cut marks.
        page.margins = QMarginsF(10, 10, 10, 10);
        page.columns = 2;
        page.columnWidth = 95;
        // The vertical cut between the columns runs along each card's
        // right edge (the sheet's margin is the left cut).
        Object schnitt;
        schnitt.kind = ObjectKind::Bild;
        schnitt.mm = QRectF(95, 0, 0.01, 55);
        schnitt.zeichnen = [](QPainter &p, const QRectF &box, double ppm) {
            p.setPen(QPen(Qt::black, std::max(1.0, 0.2 * ppm)));
            p.drawLine(QPointF(box.left(), box.top()), QPointF(box.left(), box.bottom()));
        };
        Object links = schnitt;
        links.mm.moveLeft(0);
        page.bands = {Band{BandKind::MasterData, 55, QStringLiteral("frxDBDatasetGast"),
                           {linie(0, 0, 95), text(5, 18, 85, 12, QStringLiteral("[Gast.karte]"), arial(20, true)),
                            text(5, 40, 85, 6, QStringLiteral("[Gast.tisch]"), arial(10)), linie(0, 55, 95), links,
                            schnitt}}};
        layout.name = QStringLiteral("sitzplan_tischkarten");
        break;
    }
    case Bericht::TischkartenA6: {
        // One card per A6 sheet across, folded along the middle into a
        // tent: the name on the half that faces the guest, and turned on
        // the other half for the table's far side.
        page.margins = QMarginsF(0, 0, 0, 0);
        Object falz = linie(8, 52.5, 132);
        Object gedreht = text(10, 14, 128, 14, QStringLiteral("[Gast.karte]"), arial(22, true));
        gedreht.drehung = 180;
        gedreht.zentriert = true;
        Object name = text(10, 67, 128, 14, QStringLiteral("[Gast.karte]"), arial(22, true));
        name.zentriert = true;
        Object tisch = text(10, 86, 128, 6, QStringLiteral("[Gast.tisch]"), arial(10));
        tisch.zentriert = true;
        Object hinweis = text(112, 48.5, 34, 4, QStringLiteral("falzen"), arial(6));
        page.bands = {Band{BandKind::MasterData, 105, QStringLiteral("frxDBDatasetGast"),
                           {falz, gedreht, name, tisch, hinweis}}};
        layout.blattMm = QSizeF(148, 105);
        layout.name = QStringLiteral("sitzplan_tischkarten_a6");
        break;
    }
    case Bericht::Plan: {
        // The floor plan on one A4 sheet across.
        Object bild;
        bild.kind = ObjectKind::Bild;
        bild.mm = QRectF(0, 14, 277, 176);
        bild.zeichnen = [plan](QPainter &p, const QRectF &box, double) { zeichneGrundriss(p, *plan, box); };
        page.bands = {Band{BandKind::ReportTitle, 190, {},
                           {text(0, 1, 200, 9, QStringLiteral("Tischplan – %1").arg(fest), arial(16, true)),
                            text(227, 2, 50, 5, QStringLiteral("[Date]")), bild}}};
        layout.blattMm = QSizeF(297, 210);
        layout.name = QStringLiteral("sitzplan_plan");
        break;
    }
    }
    layout.pages = {page};
    b.report = std::make_unique<Report>(layout);
    b.report->setName(art == Bericht::WerSitztWo ? QStringLiteral("Wer sitzt wo? %1").arg(d.festName)
                                                 : dateiVorschlag(d, art).chopped(4));
    b.report->addDataset(b.tische.get());
    b.report->addDataset(b.plaetze.get());
    b.report->addDataset(b.gaeste.get());
    b.report->prepare();
    return b;
}

QString dateiVorschlag(const PlanDaten &d, Bericht art)
{
    QString name;
    switch (art) {
    case Bericht::Tische:
        name = QStringLiteral("Sitzplan %1");
        break;
    case Bericht::WerSitztWo:
        name = QStringLiteral("Wer sitzt wo %1");
        break;
    case Bericht::Tischkarten:
        name = QStringLiteral("Tischkarten %1");
        break;
    case Bericht::TischkartenA6:
        name = QStringLiteral("Tischkarten A6 %1");
        break;
    case Bericht::Plan:
        name = QStringLiteral("Tischplan %1");
        break;
    }
    // Characters a file name cannot hold everywhere become spaces.
    QString fest = d.festName;
    for (QChar &c : fest)
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char(' ');
    return name.arg(fest.simplified()) + QStringLiteral(".pdf");
}

bool schreibePdf(const PlanDaten &daten, Bericht art, const QString &datei, QString *fehler,
                 const std::vector<int> *nurKarten)
{
    try {
        SitzplanBericht b = erstelleBericht(daten, art, nurKarten);
        report_ausgabe::PdfOptionen o;
        o.datei = datei;
        if (report_ausgabe::pdf_main(*b.report, o))
            return true;
        if (fehler)
            *fehler = QStringLiteral("Das PDF %1 wurde nicht geschrieben.").arg(datei);
    } catch (const AppError &e) {
        if (fehler)
            *fehler = e.message();
    }
    return false;
}

} // namespace sitzplan
