#include "sitzplan/kueche.h"

#include "db/app_error.h"
#include "output/report_ausgabe.h"
#include "output/report_bausteine.h"
#include "sitzplan/speicher.h"

#include <QCollator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace sitzplan {

QString allergenName(int allergen)
{
    static const char *const namen[] = {"Gluten",  "Krebstiere", "Eier",    "Fisch",       "Erdnüsse",
                                        "Soja",    "Milch",      "Schalenfrüchte", "Sellerie", "Senf",
                                        "Sesam",   "Sulfite",    "Lupinen", "Weichtiere"};
    return allergen >= 1 && allergen <= 14 ? QString::fromUtf8(namen[allergen - 1])
                                           : QStringLiteral("Allergen %1").arg(allergen);
}

namespace {

// Its statements run as the rest of the seating program's do.
constexpr auto &abfrage = ausfuehren;

} // namespace

bool kuecheLaden(QSqlDatabase db, int festPk, Kueche &kueche, QString *fehler)
{
    Kueche k;
    QSqlQuery q(db);
    // Looked up once: older databases have none of these.
    if (!abfrage(q,
                 QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                                "AND table_name IN ('antwort', 'menue', 'person_allergen')"),
                 {}, fehler))
        return false;
    QStringList da;
    while (q.next())
        da << q.value(0).toString().toLower();
    k.menues = da.contains(QStringLiteral("antwort")) && da.contains(QStringLiteral("menue"));
    k.allergene = da.contains(QStringLiteral("person_allergen"));
    if (!abfrage(q,
                 QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = DATABASE() "
                                "AND table_name = 'person' AND column_name = 'ernaehrung'"),
                 {}, fehler))
        return false;
    k.ernaehrung = q.next() && q.value(0).toInt() > 0;
    if (k.menues) {
        if (!abfrage(q,
                     QStringLiteral("SELECT a.person_fk, m.name FROM antwort a JOIN menue m ON m.menue_pk = a.menue_fk "
                                    "AND m.fest_fk = a.fest_fk WHERE a.fest_fk = ?"),
                     {festPk}, fehler))
            return false;
        while (q.next())
            k.proPerson[q.value(0).toInt()].menue = q.value(1).toString();
    }
    if (k.allergene) {
        if (!abfrage(q,
                     QStringLiteral("SELECT pa.person_fk, pa.allergen FROM person_allergen pa JOIN ordnung o "
                                    "ON o.person_fk = pa.person_fk WHERE o.stimme_fk = ? ORDER BY pa.person_fk, pa.allergen"),
                     {festPk}, fehler))
            return false;
        while (q.next())
            k.proPerson[q.value(0).toInt()].allergene << allergenName(q.value(1).toInt());
    }
    if (k.ernaehrung) {
        if (!abfrage(q,
                     QStringLiteral("SELECT p.person_pk, p.ernaehrung FROM person p JOIN ordnung o ON o.person_fk = "
                                    "p.person_pk WHERE o.stimme_fk = ? AND p.ernaehrung IS NOT NULL AND p.ernaehrung <> ''"),
                     {festPk}, fehler))
            return false;
        while (q.next())
            k.proPerson[q.value(0).toInt()].ernaehrung = q.value(1).toString().simplified();
    }
    kueche = std::move(k);
    return true;
}

QString menueZahlen(const PlanDaten &d, const Kueche &k, int tisch)
{
    std::map<QString, int> zahl;
    int ohne = 0;
    for (const GastZeile &g : d.gaeste) {
        // The whole event: everyone who comes, seated or not yet; the kitchen
        // cooks for them all.
        if (!g.platzierbar() || (tisch >= 0 && g.tisch != tisch) || (tisch == ohnePlatz && g.tisch >= 0 && g.tisch < int(d.tische.size())))
            continue;
        const auto it = k.proPerson.find(g.personPk);
        const QString menue = it != k.proPerson.end() ? it->second.menue : QString();
        if (menue.isEmpty())
            ++ohne;
        else
            ++zahl[menue];
    }
    std::vector<std::pair<QString, int>> reihe(zahl.begin(), zahl.end());
    QCollator deutsch(QLocale(QLocale::German, QLocale::Germany));
    std::sort(reihe.begin(), reihe.end(), [&](const auto &a, const auto &b) { return deutsch.compare(a.first, b.first) < 0; });
    QStringList teile;
    for (const auto &[name, n] : reihe)
        teile << QStringLiteral("%1 × %2").arg(n).arg(name);
    if (ohne)
        teile << (k.menues ? QStringLiteral("%1 ohne Menü").arg(ohne) : QStringLiteral("%1 Gäste").arg(ohne));
    return teile.isEmpty() ? QStringLiteral("niemand") : teile.join(QStringLiteral(", "));
}

using namespace bericht;

namespace {

// The columns of a seat's line (mm).
constexpr double spalteGast = 58, spalteMenue = 32, spalteAllergene = 55, spalteErnaehrung = 33;

// A field of the sheet shows one line only: an allergen cut off there is
// one the kitchen never reads.
QStringList zeilen(const QString &t, double breiteMm, const Font &f)
{
    return textZeilen(t, breiteMm, f);
}

} // namespace

SitzplanBericht erstelleKuechenblatt(const PlanDaten &d, const Kueche &k)
{
    SitzplanBericht b;
    b.tische = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetTisch"));
    b.plaetze = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetPlatz"));
    b.gaeste = std::make_unique<Dataset>(QStringLiteral("frxDBDatasetGast"));
    QList<QVariantList> tischZeilen, platzZeilen;
    for (int t = 0; t < int(d.tische.size()); ++t)
        tischZeilen.append(QVariantList{t, woertlich(d.tische[t].tisch.name), woertlich(menueZahlen(d, k, t))});
    // Guests who come without a seat yet, after the tables.
    const int ohne = int(d.tische.size());
    auto tischVon = [&](const GastZeile *g) { return g->tisch >= 0 && g->tisch < ohne ? g->tisch : ohne; };
    std::vector<const GastZeile *> sitzen;
    for (const GastZeile &g : d.gaeste)
        if (g.platzierbar())
            sitzen.push_back(&g);
    QCollator deutsch(QLocale(QLocale::German, QLocale::Germany));
    deutsch.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(sitzen.begin(), sitzen.end(), [&](const GastZeile *a, const GastZeile *c) {
        if (tischVon(a) != tischVon(c))
            return tischVon(a) < tischVon(c);
        if (tischVon(a) < ohne)
            return a->platz < c->platz;
        return deutsch.compare(a->anzeigename(), c->anzeigename()) < 0;
    });
    if (!sitzen.empty() && tischVon(sitzen.back()) == ohne)
        tischZeilen.append(QVariantList{ohne, QStringLiteral("Noch ohne Platz"),
                                        woertlich(menueZahlen(d, k, ohnePlatz))});
    std::map<QString, int> allergene;
    int besondere = 0;
    for (const GastZeile *g : sitzen) {
        const auto it = k.proPerson.find(g->personPk);
        const KuechenAngabe leer;
        const KuechenAngabe &a = it != k.proPerson.end() ? it->second : leer;
        for (const QString &al : a.allergene)
            ++allergene[al];
        besondere += !a.ernaehrung.isEmpty();
        // Whatever does not fit its column goes on to the lines below.
        const QStringList name = zeilen(woertlich(g->anzeigename()), spalteGast, Font{});
        const QStringList menue = zeilen(woertlich(a.menue.isEmpty() ? QStringLiteral("–") : a.menue), spalteMenue, Font{});
        const QStringList al = zeilen(woertlich(a.allergene.join(QStringLiteral(", "))), spalteAllergene, arial(9));
        const QStringList er = zeilen(woertlich(a.ernaehrung), spalteErnaehrung, arial(9));
        const int n = int(std::max({name.size(), menue.size(), al.size(), er.size()}));
        for (int z = 0; z < n; ++z)
            platzZeilen.append(QVariantList{tischVon(g),
                                            z > 0 || tischVon(g) == ohne ? QVariant(QString()) : QVariant(g->platz + 1),
                                            name.value(z), menue.value(z), al.value(z), er.value(z)});
    }
    b.tische->setRows({QStringLiteral("nr"), QStringLiteral("name"), QStringLiteral("menues")}, tischZeilen);
    b.plaetze->setRows({QStringLiteral("nr"), QStringLiteral("platz"), QStringLiteral("gast"), QStringLiteral("menue"),
                        QStringLiteral("allergene"), QStringLiteral("ernaehrung")},
                       platzZeilen);
    b.plaetze->setMaster(QStringLiteral("frxDBDatasetTisch"), QStringLiteral("nr"));
    b.gaeste->setRows({QStringLiteral("name")}, {});

    QStringList proAllergen;
    for (int a = 1; a <= 14; ++a)
        if (const auto it = allergene.find(allergenName(a)); it != allergene.end())
            proAllergen << QStringLiteral("%1 %2").arg(it->first).arg(it->second);
    const QString ganz = woertlich(QStringLiteral("Ganzes Fest: %1").arg(menueZahlen(d, k, -1)));
    const QString allergenZeile =
        k.allergene ? woertlich(QStringLiteral("Allergene: %1")
                                    .arg(proAllergen.isEmpty() ? QStringLiteral("keine") : proAllergen.join(QStringLiteral(", "))))
                    : QStringLiteral("Allergene: nicht erfasst");
    const QString ernaehrungZeile = k.ernaehrung ? QStringLiteral("Besondere Ernährung: %1 Gäste").arg(besondere)
                                                 : QStringLiteral("Besondere Ernährung: nicht erfasst");
    // The event's lines grow downwards as far as their text needs.
    const QStringList ganzZeilen = zeilen(ganz, 190, arial(10, true));
    const QStringList allergenZeilen = zeilen(allergenZeile, 190, arial(10));
    const double zeile = 4.6;
    const double yAllergene = 12 + ganzZeilen.size() * zeile + 1.4;
    const double yErnaehrung = yAllergene + allergenZeilen.size() * zeile + 1.4;
    Page page;
    page.name = QStringLiteral("Page1");
    page.bands = {
        Band{BandKind::ReportTitle, yErnaehrung + 6, {},
             {text(0, 1, 150, 9, QStringLiteral("Küchenblatt – %1").arg(woertlich(d.festName)), arial(16, true)),
              text(150, 2, 40, 5, QStringLiteral("[Date]")),
              text(0, 12, 190, ganzZeilen.size() * zeile, ganzZeilen.join(QLatin1Char('\n')), arial(10, true)),
              text(0, yAllergene, 190, allergenZeilen.size() * zeile, allergenZeilen.join(QLatin1Char('\n')), arial(10)),
              text(0, yErnaehrung, 190, 5, ernaehrungZeile, arial(10))}},
        Band{BandKind::MasterData, 21, QStringLiteral("frxDBDatasetTisch"),
             {text(0, 3, 190, 6, QStringLiteral("[Tisch.name]"), arial(12, true)),
              text(0, 9, 190, 5, QStringLiteral("[Tisch.menues]"), arial(10)),
              text(0, 15, 12, 5, QStringLiteral("Platz"), arial(8, true)),
              text(12, 15, 58, 5, QStringLiteral("Gast"), arial(8, true)),
              text(70, 15, 32, 5, QStringLiteral("Menü"), arial(8, true)),
              text(102, 15, 55, 5, QStringLiteral("Allergene"), arial(8, true)),
              text(157, 15, 33, 5, QStringLiteral("Ernährung"), arial(8, true)), rule(0, 20.5, 190)},
             true},
        Band{BandKind::DetailData, 6, QStringLiteral("frxDBDatasetPlatz"),
             {text(0, 1, 12, 5, QStringLiteral("[Platz.platz]")), text(12, 1, 58, 5, QStringLiteral("[Platz.gast]")),
              text(70, 1, 32, 5, QStringLiteral("[Platz.menue]")),
              text(102, 1, 55, 5, QStringLiteral("[Platz.allergene]"), arial(9)),
              text(157, 1, 33, 5, QStringLiteral("[Platz.ernaehrung]"), arial(9))}},
    };
    Template layout;
    layout.name = QStringLiteral("sitzplan_kueche");
    layout.pages = {page};
    b.report = std::make_unique<Report>(layout);
    b.report->setName(QStringLiteral("Küchenblatt %1").arg(d.festName));
    b.report->addDataset(b.tische.get());
    b.report->addDataset(b.plaetze.get());
    b.report->addDataset(b.gaeste.get());
    b.report->prepare();
    return b;
}

bool schreibeKuechenblatt(const PlanDaten &d, const Kueche &k, const QString &datei, QString *fehler)
{
    return pdfSchreiben([&] { return erstelleKuechenblatt(d, k); }, datei, fehler);
}

} // namespace sitzplan
