#include "sitzplan/berichte.h"

#include "data/feldregeln.h"
#include "db/app_error.h"
#include "output/report_ausgabe.h"
#include "output/report_bausteine.h"
#include "sitzplan/grundriss.h"

#include <QCollator>
#include <QImage>
#include <QTextLayout>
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

using namespace bericht;

QStringList textZeilen(const QString &text, double breiteMm, const Font &f)
{
    const QString t = feldregeln::sichtbar(text);
    if (t.isEmpty())
        return {QString()};
    // Measured at a fine resolution, with a margin for the printer's own.
    QImage flaeche(1, 1, QImage::Format_RGB32);
    const int dpi = 1200;
    flaeche.setDotsPerMeterX(qRound(dpi / 0.0254));
    flaeche.setDotsPerMeterY(qRound(dpi / 0.0254));
    QFont font(resolvedFamily(f.family));
    font.setPointSizeF(f.pointSize);
    font.setBold(f.bold);
    font.setKerning(false);
    QTextLayout layout(t, font, &flaeche);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList ergebnis;
    for (QTextLine zeile = layout.createLine(); zeile.isValid(); zeile = layout.createLine()) {
        zeile.setLineWidth(breiteMm * 0.9 * dpi / 25.4);
        ergebnis << t.mid(zeile.textStart(), zeile.textLength()).trimmed();
    }
    layout.endLayout();
    return ergebnis.isEmpty() ? QStringList{QString()} : ergebnis;
}

namespace {

// The name on a place card: on one line in the card's font where it fits,
// else on two lines in it, else smaller on up to three; never cut off
// unseen (a card with half a name goes back to the printer).
struct KartenName
{
    QString eineZeile;
    QStringList gross, klein; // two lines at the card's font, three smaller
};

KartenName kartenName(const QString &name, double breite, const Font &gross, const Font &klein)
{
    KartenName k;
    const QStringList g = textZeilen(name, breite, gross);
    if (g.size() <= 1) {
        k.eineZeile = name;
        return k;
    }
    if (g.size() == 2) {
        k.gross = g;
        return k;
    }
    k.klein = textZeilen(name, breite, klein);
    while (k.klein.size() > 3) // the renderer keeps what fits of the last
        k.klein[2] += QLatin1Char(' ') + k.klein.takeAt(3);
    return k;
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
    const bool a6 = art == Bericht::TischkartenA6;
    const Font kartenSchrift = arial(a6 ? 22 : 20, true), kleineSchrift = arial(a6 ? 15 : 14, true);
    for (const GastZeile *g : sitzen)
        if (!karten || !nurKarten || std::find(nurKarten->begin(), nurKarten->end(), g->gastPk) != nurKarten->end()) {
            const KartenName k = karten ? kartenName(g->anzeigename(), a6 ? 128 : 85, kartenSchrift, kleineSchrift)
                                        : KartenName{g->anzeigename(), {}, {}};
            const QString name = g->vorname.isEmpty() ? g->name : g->name + QStringLiteral(", ") + g->vorname;
            const QString tisch = d.tische[g->tisch].tisch.name;
            // The list at the entrance: a name that does not fit goes on
            // to the next line, so that two of one family with a long name
            // each find their own table.
            const QStringList namen = art == Bericht::WerSitztWo ? textZeilen(name, 110, arial(11)) : QStringList{name};
            const QStringList tischNamen =
                art == Bericht::WerSitztWo ? textZeilen(tisch, 55, arial(11, true)) : QStringList{tisch};
            for (int z = 0; z < std::max(namen.size(), tischNamen.size()); ++z)
                gastZeilen.append(QVariantList{
                    namen.value(z), tischNamen.value(z), z ? QVariant(QString()) : QVariant(g->platz + 1),
                    z ? QString() : k.eineZeile, z ? QString() : k.gross.value(0), z ? QString() : k.gross.value(1),
                    z ? QString() : k.klein.value(0), z ? QString() : k.klein.value(1),
                    z ? QString() : k.klein.value(2),
                    z ? QString() : QStringLiteral("Pl. %1").arg(g->platz + 1),
                    // The meal from the reply, as a small mark for the service.
                    z || g->menue.isEmpty() ? QString() : QStringLiteral("Menü: %1").arg(g->menue)});
        }
    b.tische->setRows({QStringLiteral("nr"), QStringLiteral("name")}, tischZeilen);
    b.plaetze->setRows({QStringLiteral("nr"), QStringLiteral("platz"), QStringLiteral("gast"), QStringLiteral("anrede")},
                       platzZeilen);
    b.plaetze->setMaster(QStringLiteral("frxDBDatasetTisch"), QStringLiteral("nr"));
    b.gaeste->setRows({QStringLiteral("name"), QStringLiteral("tisch"), QStringLiteral("platz"),
                       QStringLiteral("karte"), QStringLiteral("gross1"), QStringLiteral("gross2"),
                       QStringLiteral("klein1"), QStringLiteral("klein2"), QStringLiteral("klein3"),
                       QStringLiteral("pl"), QStringLiteral("menue")},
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
                 {text(0, 2, 120, 6, QStringLiteral("[Tisch.name]"), arial(12, true)), rule(0, 8.5, 190)},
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
                  rule(0, 12, 190)}},
            Band{BandKind::MasterData, 7, QStringLiteral("frxDBDatasetGast"),
                 {text(0, 1, 110, 6, QStringLiteral("[Gast.name]"), arial(11)),
                  text(115, 1, 55, 6, QStringLiteral("[Gast.tisch]"), arial(11, true)),
                  text(170, 1, 20, 6, QStringLiteral("[Gast.pl]"), arial(11))}},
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
                           {rule(0, 0, 95), text(5, 18, 85, 12, QStringLiteral("[Gast.karte]"), kartenSchrift),
                            text(5, 13, 85, 9.5, QStringLiteral("[Gast.gross1]"), kartenSchrift),
                            text(5, 22.5, 85, 9.5, QStringLiteral("[Gast.gross2]"), kartenSchrift),
                            text(5, 14, 85, 6.5, QStringLiteral("[Gast.klein1]"), kleineSchrift),
                            text(5, 20.5, 85, 6.5, QStringLiteral("[Gast.klein2]"), kleineSchrift),
                            text(5, 27, 85, 6.5, QStringLiteral("[Gast.klein3]"), kleineSchrift),
                            text(5, 40, 85, 6, QStringLiteral("[Gast.tisch]"), arial(10)),
                            text(5, 47, 85, 5, QStringLiteral("[Gast.menue]"), arial(8)), rule(0, 55, 95), links,
                            schnitt}}};
        layout.name = QStringLiteral("sitzplan_tischkarten");
        break;
    }
    case Bericht::TischkartenA6: {
        // One card per A6 sheet across, folded along the middle into a
        // tent: the name on the half that faces the guest, and turned on
        // the other half for the table's far side.
        page.margins = QMarginsF(0, 0, 0, 0);
        Object falz = rule(8, 52.5, 132);
        Object tisch = text(10, 86, 128, 6, QStringLiteral("[Gast.tisch]"), arial(10));
        tisch.zentriert = true;
        Object hinweis = text(112, 48.5, 34, 4, QStringLiteral("falzen"), arial(6));
        Object menue = text(10, 93, 128, 5, QStringLiteral("[Gast.menue]"), arial(8));
        menue.zentriert = true;
        QList<Object> objekte{falz, tisch, hinweis, menue};
        // Each line of the name on the half facing the guest, and the same
        // turned about the fold on the other half.
        const struct
        {
            double y, h;
            const char *feld;
            bool gross;
        } zeilen[] = {{67, 14, "karte", true},  {63, 10, "gross1", true}, {73, 10, "gross2", true},
                      {64, 7, "klein1", false}, {71, 7, "klein2", false}, {78, 7, "klein3", false}};
        for (const auto &z : zeilen) {
            Object name = text(10, z.y, 128, z.h, QStringLiteral("[Gast.%1]").arg(QLatin1String(z.feld)),
                               z.gross ? kartenSchrift : kleineSchrift);
            name.zentriert = true;
            Object gedreht = name;
            gedreht.mm.moveTop(95 - z.y - z.h);
            gedreht.drehung = 180;
            objekte << gedreht << name;
        }
        page.bands = {Band{BandKind::MasterData, 105, QStringLiteral("frxDBDatasetGast"), objekte}};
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

bool pdfSchreiben(const std::function<SitzplanBericht()> &bauen, const QString &datei, QString *fehler)
{
    try {
        SitzplanBericht b = bauen();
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

bool schreibePdf(const PlanDaten &daten, Bericht art, const QString &datei, QString *fehler,
                 const std::vector<int> *nurKarten)
{
    return pdfSchreiben([&] { return erstelleBericht(daten, art, nurKarten); }, datei, fehler);
}

} // namespace sitzplan
