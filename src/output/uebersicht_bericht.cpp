#include "output/uebersicht_bericht.h"

#include <QVariant>

using namespace bericht;

namespace {

Object text(double left, double top, double width, double height, const QString &content, Font font = {})
{
    Object o;
    o.mm = QRectF(left, top, width, height);
    o.text = content;
    o.font = std::move(font);
    return o;
}

Object rule(double left, double top, double width)
{
    Object o;
    o.kind = ObjectKind::Rule;
    o.mm = QRectF(left, top, width, 0);
    return o;
}

// Fixed text in a template would be read as fields where it holds brackets.
QString woertlich(QString s)
{
    return s.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
}

} // namespace

UebersichtBericht::UebersichtBericht(const Inhalt &inhalt) : m_daten(QStringLiteral("frxDBDatasetUebersicht"))
{
    // Landscape A4: 277 mm between the margins.
    const QList<double> breiten{40, 32, 45, 32, 30, 32, 26, 40};
    const int n = std::min<int>(int(inhalt.spalten.size()), int(breiten.size()));
    QStringList namen;
    for (int c = 0; c < n; ++c)
        namen << QStringLiteral("c%1").arg(c);
    QList<QVariantList> rows;
    rows.reserve(inhalt.zeilen.size());
    for (const QStringList &z : inhalt.zeilen) {
        QVariantList r;
        for (int c = 0; c < n; ++c)
            r << z.value(c);
        rows << r;
    }
    m_daten.setRows(namen, rows);

    Page page;
    page.name = QStringLiteral("Page1");
    QList<Object> titel{text(0, 0, 200, 8, woertlich(inhalt.titel), Font{QStringLiteral("Arial"), 16, true}),
                        text(217, 1, 60, 5, QStringLiteral("[Date]"))};
    // The counts in three columns below the title.
    const int proSpalte = int((inhalt.zahlen.size() + 2) / 3);
    for (int i = 0; i < inhalt.zahlen.size(); ++i)
        titel << text(92.0 * (i / std::max(1, proSpalte)), 11 + 5.0 * (i % std::max(1, proSpalte)), 90, 5,
                      woertlich(inhalt.zahlen.at(i)));
    const double titelHoehe = 13 + 5.0 * proSpalte;
    QList<Object> kopf, zeile;
    double x = 0;
    for (int c = 0; c < n; ++c) {
        kopf << text(x, 0, breiten.at(c) - 1, 5, woertlich(inhalt.spalten.at(c)), Font{QStringLiteral("Arial"), 9, true});
        zeile << text(x, 0.5, breiten.at(c) - 1, 4.5, QStringLiteral("[Uebersicht.c%1]").arg(c),
                      Font{QStringLiteral("Arial"), 9});
        x += breiten.at(c);
    }
    kopf << rule(0, 5.5, 277);
    const QString ds = m_daten.name();
    page.bands = {Band{BandKind::ReportTitle, titelHoehe, {}, titel}, Band{BandKind::Header, 7, ds, kopf},
                  Band{BandKind::MasterData, 5, ds, zeile},
                  Band{BandKind::Footer, 9, ds,
                       {rule(0, 1, 277), text(0, 2.5, 200, 5, woertlich(inhalt.summe), Font{QStringLiteral("Arial"), 10, true})}}};
    Template t{QStringLiteral("frp_uebersicht"), {page}, QSizeF(297, 210)};
    m_report = std::make_unique<Report>(t);
    m_report->setName(QStringLiteral("Gästeübersicht"));
    m_report->addDataset(&m_daten);
    m_report->prepare();
}
