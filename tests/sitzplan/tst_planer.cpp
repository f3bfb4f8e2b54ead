#include "sitzplan/beispiel.h"
#include "sitzplan/exakt.h"
#include "sitzplan/guete.h"
#include "sitzplan/neusetzen.h"
#include "sitzplan/planer.h"

#include <QElapsedTimer>
#include <QTest>

#include <random>

using namespace sitzplan;

// The automatic plan against the proven best plan of small problems, and the
// hard wishes on problems where breaking one would pay.
class TestPlaner : public QObject
{
    Q_OBJECT

private slots:
    void scoreCountsEachKindOfWish_data();
    void scoreCountsEachKindOfWish();
    void searchReachesTheProvenOptimum_data();
    void searchReachesTheProvenOptimum();
    void searchKeepsItsScoreMoveByMove_data();
    void searchKeepsItsScoreMoveByMove();
    void hardWishesHoldWhereBreakingThemWouldPay();
    void headTableOnlyForGuestsOfHonour_data();
    void headTableOnlyForGuestsOfHonour();
    void lockedGuestsKeepTheirSeats();
    void greedyLeavesTheRestUnseatedWhenTablesAreFull();
    void searchLeavesGuestsWithoutASeatAlone();
    void qualityNamesTheWishesMetAndTheScoresSources();
    void qualitySaysBestWhereTheModelProvesIt_data();
    void qualitySaysBestWhereTheModelProvesIt();
    void boundIsNeverBelowALongerRun();
    void boundWithoutSeatsHoldsTheOptimum_data();
    void boundWithoutSeatsHoldsTheOptimum();
    void seatBoundHoldsTheLongRuns_data();
    void seatBoundHoldsTheLongRuns();
    void stoppedBoundEndsSoon();
    void reseatingMovesFewGuests_data();
    void reseatingMovesFewGuests();
    void householdsChangeTablesWhole();
    void longerRunNeverEndsBelowAShorterOne_data();
    void longerRunNeverEndsBelowAShorterOne();
};

namespace {

Problem zufallsProblem(uint64_t saat, int gaeste, int tische, int plaetze, int wuensche, bool hart,
                       bool tischWuensche = false)
{
    std::mt19937_64 rng(saat);
    Problem p;
    for (int i = 0; i < gaeste; ++i) {
        Gast g;
        g.name = QStringLiteral("G%1").arg(i);
        g.geschlecht = 1 + int(rng() % 2);
        g.wert[0] = int(rng() % 3);
        p.gaeste.push_back(g);
    }
    for (int t = 0; t < tische; ++t)
        p.tische.push_back({QString::number(t + 1), t % 3 == 2 ? Form::Ehrentafel : Form::Rund, plaetze, false});
    for (int k = 0; k < wuensche; ++k) {
        Wunsch w;
        w.a = int(rng() % gaeste);
        do
            w.b = int(rng() % gaeste);
        while (w.b == w.a);
        const int art = int(rng() % (tischWuensche ? (hart ? 7 : 5) : hart ? 5 : 3));
        if (tischWuensche)
            w.art = std::array{Art::GernGleicherTisch, Art::LieberNichtGleicherTisch, Art::Nebeneinander,
                               Art::NichtNebeneinander, Art::GernGleicherTisch, Art::GleicherTisch,
                               Art::NichtGleicherTisch}[art];
        else
            w.art = hart ? Art(art) : std::array{Art::Nebeneinander, Art::InDerNaehe, Art::NichtNebeneinander}[art];
        w.gewicht = 1 + int(rng() % 9);
        p.wuensche.push_back(w);
    }
    return p;
}

// A wedding as couples describe it: households of one to four who must sit
// together, friends at table level with a weight, a few who must not and a
// few who would rather not share a table; a table to spare.
Problem hochzeit(uint64_t saat, int gaeste, int plaetze)
{
    std::mt19937_64 rng(saat);
    Problem p;
    for (int t = 0; t < gaeste / plaetze + 1; ++t)
        p.tische.push_back({QString::number(t + 1), Form::Rund, plaetze, false});
    std::vector<int> haushalt;
    while (int(p.gaeste.size()) < gaeste) {
        const int erster = int(p.gaeste.size());
        const int groesse = std::min<int>(gaeste - erster, 1 + int(rng() % 4));
        for (int k = 0; k < groesse; ++k) {
            p.gaeste.push_back({QStringLiteral("G%1").arg(p.gaeste.size())});
            haushalt.push_back(erster);
            if (k > 0)
                p.wuensche.push_back({erster, erster + k, Art::GleicherTisch, 1});
        }
    }
    for (int i = 0; i < gaeste; ++i) {
        const int j = std::clamp(i + int(rng() % 21) - 10, 0, gaeste - 1);
        if (haushalt[j] != haushalt[i])
            p.wuensche.push_back({i, j, Art::GernGleicherTisch, 1 + int(rng() % 5)});
    }
    for (int k = 0; k < gaeste / 8; ++k) {
        const int a = int(rng() % gaeste), b = int(rng() % gaeste);
        if (haushalt[a] != haushalt[b])
            p.wuensche.push_back({a, b, k % 2 ? Art::LieberNichtGleicherTisch : Art::NichtGleicherTisch, 3});
    }
    return p;
}

} // namespace

void TestPlaner::scoreCountsEachKindOfWish_data()
{
    // Four guests at a round table of six, on seats 0, 5, 1 and 3: 0 has 1
    // and 2 beside it, 1 and 2 are two seats apart, 3 sits opposite 0.
    QTest::addColumn<int>("art");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("punkte");
    QTest::addColumn<int>("hart");
    QTest::newRow("next to, met") << int(Art::Nebeneinander) << 0 << 1 << 5 << 0;
    QTest::newRow("next to, two apart") << int(Art::Nebeneinander) << 1 << 2 << 0 << 0;
    QTest::newRow("near, two apart") << int(Art::InDerNaehe) << 1 << 2 << 5 << 0;
    QTest::newRow("near, across the ring") << int(Art::InDerNaehe) << 0 << 3 << 0 << 0;
    QTest::newRow("not next to, broken") << int(Art::NichtNebeneinander) << 0 << 1 << 0 << 0;
    QTest::newRow("not next to, met") << int(Art::NichtNebeneinander) << 0 << 3 << 5 << 0;
    QTest::newRow("same table, hard, met") << int(Art::GleicherTisch) << 0 << 3 << 0 << 0;
    QTest::newRow("not same table, hard, broken") << int(Art::NichtGleicherTisch) << 1 << 3 << 0 << 1;
    // Only the table counts, not the seats.
    QTest::newRow("gladly same table, across it") << int(Art::GernGleicherTisch) << 0 << 3 << 5 << 0;
    QTest::newRow("gladly same table, side by side") << int(Art::GernGleicherTisch) << 0 << 1 << 5 << 0;
    QTest::newRow("rather not same table, across it") << int(Art::LieberNichtGleicherTisch) << 0 << 3 << 0 << 0;
    QTest::newRow("rather not same table, two apart") << int(Art::LieberNichtGleicherTisch) << 1 << 2 << 0 << 0;
}

void TestPlaner::scoreCountsEachKindOfWish()
{
    QFETCH(int, art);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, punkte);
    QFETCH(int, hart);
    Problem p;
    p.gaeste.resize(4);
    p.tische.push_back({QStringLiteral("1"), Form::Rund, 6, false});
    p.wuensche.push_back({a, b, Art(art), 5});
    const Plan plan{{0, 0}, {0, 5}, {0, 1}, {0, 3}};
    const Bewertung bw = bewerte(p, plan);
    QCOMPARE(bw.punkte, punkte);
    QCOMPARE(bw.harteVerletzt, hart);
    QCOMPARE(int(bw.unerfuellt.size()), (punkte == 0 && !istHart(Art(art))) || hart ? 1 : 0);
    // The exact model counts the same for the same plan when it is forced.
    for (int i = 0; i < 4; ++i)
        p.gaeste[i].fest = true;
    if (!hart) {
        const ExaktErgebnis ex = loeseExakt(p, plan, 30);
        QVERIFY(ex.bewiesen);
        QCOMPARE(ex.punkte, int64_t(punkte));
        QVERIFY(ex.plan == plan);
    }
}

void TestPlaner::searchReachesTheProvenOptimum_data()
{
    QTest::addColumn<quint64>("saat");
    QTest::addColumn<bool>("hart");
    QTest::addColumn<bool>("extras");
    QTest::addColumn<bool>("tischWuensche");
    QTest::newRow("soft wishes 1") << quint64(11) << false << false << false;
    QTest::newRow("soft wishes 2") << quint64(12) << false << false << false;
    QTest::newRow("hard and soft") << quint64(13) << true << false << false;
    QTest::newRow("party: couples, head table, Herr/Frau, ratings, nobody alone") << quint64(14) << true << true << false;
    QTest::newRow("party, another") << quint64(15) << true << true << false;
    QTest::newRow("soft table wishes") << quint64(16) << false << false << true;
    QTest::newRow("soft table wishes and hard ones") << quint64(19) << true << false << true;
    QTest::newRow("soft table wishes, nobody alone") << quint64(18) << true << false << true;
}

void TestPlaner::searchReachesTheProvenOptimum()
{
    QFETCH(quint64, saat);
    QFETCH(bool, hart);
    QFETCH(bool, extras);
    QFETCH(bool, tischWuensche);
    // Nine guests, three tables of four (one a head table): small enough for
    // the solver to prove its plan best, big enough that greedy misses it.
    Problem p = extras ? beispielFest(9, 3, 4, 12, saat) : zufallsProblem(saat, 9, 3, 4, 12, hart, tischWuensche);
    if (extras)
        p.einstellungen = {2, {3, 0, 0, 0, 0, 0}, 4};
    if (tischWuensche && saat == 18)
        p.einstellungen.alleinGewicht = 4;
    const ExaktErgebnis ex = loeseExakt(p, {}, 120);
    QVERIFY2(ex.geloest && ex.bewiesen, qPrintable(QStringLiteral("the solver proved no plan best: %1 %2 %3").arg(ex.geloest).arg(ex.bewiesen).arg(ex.plan.size())));
    QCOMPARE(bewerte(p, ex.plan).punkte, ex.punkte);

    const Plan greedy = gierig(p);
    const Plan plan = automatisch(p, {}, {0.3, saat, -1});
    const Bewertung bw = bewerte(p, plan);
    QCOMPARE(bw.harteVerletzt, 0);
    QCOMPARE(bw.unplatziert, 0);
    QCOMPARE(bw.punkte, ex.punkte);
    QVERIFY(bewerte(p, greedy).punkte <= ex.punkte);
}

void TestPlaner::searchKeepsItsScoreMoveByMove_data()
{
    QTest::addColumn<int>("gaeste");
    QTest::addColumn<int>("tische");
    QTest::addColumn<int>("plaetze");
    QTest::addColumn<int>("wuensche");
    QTest::addColumn<bool>("fest");
    QTest::addColumn<bool>("tischWuensche"); // soft wishes for the same table and against it besides
    // Round, rectangular and head tables, couples, Herr/Frau, ratings,
    // nobody alone; a table of two and one of three, where left and right
    // neighbour are one guest or the ring closes on itself.
    QTest::newRow("wedding") << 60 << 8 << 9 << 100 << false << false;
    QTest::newRow("tiny tables, locked guests") << 14 << 6 << 3 << 30 << true << false;
    QTest::newRow("tables of two") << 10 << 6 << 2 << 20 << false << false;
    // Couples and families that change tables with one of their size, one
    // of their members locked.
    QTest::newRow("wedding, locked guests") << 60 << 8 << 9 << 100 << true << false;
    // Large enough for pieces of circles to change tables.
    QTest::newRow("party, locked guests") << 320 << 32 << 11 << 540 << true << false;
    // Every seat taken: couples change tables with couples, pieces with rows
    // that hold whole couples.
    QTest::newRow("party at full tables, locked guests") << 320 << 32 << 10 << 540 << true << false;
    QTest::newRow("wedding, table wishes, locked guests") << 60 << 8 << 9 << 100 << true << true;
    QTest::newRow("party, table wishes") << 320 << 32 << 10 << 540 << false << true;
}

void TestPlaner::searchKeepsItsScoreMoveByMove()
{
    // The search prices a move by the terms of the guests it moves; a term
    // forgotten on one side shows up as a running score that drifts from
    // the plan's.
    QFETCH(int, gaeste);
    QFETCH(int, tische);
    QFETCH(int, plaetze);
    QFETCH(int, wuensche);
    QFETCH(bool, fest);
    QFETCH(bool, tischWuensche);
    Problem p = beispielFest(gaeste, tische, plaetze, wuensche, 7);
    if (tischWuensche) {
        std::mt19937_64 rng(3);
        for (int k = 0; k < wuensche / 2; ++k)
            p.wuensche.push_back({int(rng() % gaeste), int(rng() % gaeste),
                                  k % 3 ? Art::GernGleicherTisch : Art::LieberNichtGleicherTisch, 1 + int(rng() % 9)});
    }
    p.einstellungen = {2, {3, 1, 0, 0, 0, 0}, 4};
    p.gaeste[5].geschlecht = 0;
    p.gaeste[6].wert[0] = keinWert;
    p.wuensche.push_back({4, 4, Art::InDerNaehe, 3}); // a wish of one guest with themself
    const Plan start = automatisch(p, {}, {0, 1, 20000});
    QCOMPARE(bewerte(p, start).harteVerletzt, 0);
    if (fest) {
        p.gaeste[3].fest = p.gaeste[8].fest = true;
        // and one of every third couple or family
        for (size_t k = 0; k < p.wuensche.size(); k += 3)
            if (p.wuensche[k].art == Art::GleicherTisch)
                p.gaeste[p.wuensche[k].a].fest = true;
    }
    for (uint64_t saat = 1; saat <= 3; ++saat) {
        QVERIFY(sucheZaehltRichtig(p, start, saat, 200000));
        // The same moves again: nobody locked has moved, no hard wish broke.
        const Plan plan = verbessere(p, start, {0, saat, 200000});
        for (int g = 0; g < gaeste; ++g)
            if (p.gaeste[g].fest)
                QCOMPARE(plan[g], start[g]);
        QCOMPARE(bewerte(p, plan).harteVerletzt, 0);
    }
}

void TestPlaner::hardWishesHoldWhereBreakingThemWouldPay()
{
    // A family of three that must sit together, two guests who must not
    // share a table but have heavy wishes to sit next to each other, and a
    // guest of honour who would rather sit with friends elsewhere.
    Problem p;
    for (int i = 0; i < 12; ++i)
        p.gaeste.push_back({QStringLiteral("G%1").arg(i)});
    p.gaeste[11].ehrengast = true;
    p.tische = {{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true},
                {QStringLiteral("1"), Form::Rund, 4, false},
                {QStringLiteral("2"), Form::Rund, 4, false}};
    p.wuensche = {{0, 1, Art::GleicherTisch, 1}, {1, 2, Art::GleicherTisch, 1},
                  {0, 5, Art::Nebeneinander, 50}, {2, 9, Art::Nebeneinander, 50},
                  {3, 4, Art::NichtGleicherTisch, 1}, {3, 4, Art::Nebeneinander, 99},
                  {11, 6, Art::Nebeneinander, 80}, {11, 7, Art::Nebeneinander, 80}};
    for (uint64_t saat = 1; saat <= 5; ++saat) {
        const Plan plan = automatisch(p, {}, {0.1, saat, -1});
        const Bewertung bw = bewerte(p, plan);
        QCOMPARE(bw.harteVerletzt, 0);
        QCOMPARE(plan[0].tisch, plan[1].tisch);
        QCOMPARE(plan[1].tisch, plan[2].tisch);
        QVERIFY(plan[3].tisch != plan[4].tisch);
        QCOMPARE(plan[11].tisch, 0);
    }
}

void TestPlaner::headTableOnlyForGuestsOfHonour_data()
{
    QTest::addColumn<int>("gaeste");
    QTest::addColumn<bool>("partner");
    QTest::addColumn<int>("andere"); // guests not of honour the head table has to take
    QTest::newRow("room at the other tables") << 10 << false << 0;
    QTest::newRow("the bride's partner who must sit with her") << 10 << true << 1;
    QTest::newRow("one seat short at the other tables") << 15 << false << 1;
}

void TestPlaner::headTableOnlyForGuestsOfHonour()
{
    // The bridal pair at a head table of four, two round tables of six;
    // the other guests would gain most beside the pair, yet the head table
    // is the pair's as long as another seat is free.
    QFETCH(int, gaeste);
    QFETCH(bool, partner);
    QFETCH(int, andere);
    Problem p;
    for (int i = 0; i < gaeste; ++i)
        p.gaeste.push_back({QStringLiteral("G%1").arg(i), 1 + i % 2});
    p.gaeste[0].ehrengast = p.gaeste[1].ehrengast = true;
    p.tische = {{QStringLiteral("Brauttisch"), Form::Ehrentafel, 4, true},
                {QStringLiteral("1"), Form::Rund, 6, false},
                {QStringLiteral("2"), Form::Rund, 6, false}};
    for (int i = 2; i < gaeste; ++i)
        p.wuensche.push_back({i, i % 2, Art::Nebeneinander, 20});
    for (int i = 2; i + 1 < gaeste; i += 2)
        p.wuensche.push_back({i, i + 1, Art::InDerNaehe, 1});
    if (partner)
        p.wuensche.push_back({0, 6, Art::GleicherTisch, 1});
    for (uint64_t saat = 1; saat <= 3; ++saat) {
        const Plan plan = automatisch(p, {}, {0, saat, 50000});
        const Bewertung bw = bewerte(p, plan);
        QCOMPARE(bw.harteVerletzt, 0);
        QCOMPARE(bw.unplatziert, 0);
        int amEhrentisch = 0;
        for (int i = 2; i < gaeste; ++i)
            amEhrentisch += plan[i].tisch == 0;
        QCOMPARE(amEhrentisch, andere);
        if (partner)
            QCOMPARE(plan[6].tisch, 0);
    }
}

void TestPlaner::lockedGuestsKeepTheirSeats()
{
    Problem p = zufallsProblem(21, 10, 3, 4, 15, false);
    Plan start(10);
    start[2] = {1, 3};
    start[7] = {0, 0};
    p.gaeste[2].fest = p.gaeste[7].fest = true;
    const Plan plan = automatisch(p, start, {0.1, 3, -1});
    QCOMPARE(plan[2], (Platz{1, 3}));
    QCOMPARE(plan[7], (Platz{0, 0}));
    QCOMPARE(bewerte(p, plan).unplatziert, 0);
}

void TestPlaner::greedyLeavesTheRestUnseatedWhenTablesAreFull()
{
    Problem p = zufallsProblem(5, 10, 2, 4, 6, false);
    const Plan plan = automatisch(p, {}, {0.05, 1, -1});
    const Bewertung bw = bewerte(p, plan);
    QCOMPARE(bw.unplatziert, 2);
    QCOMPARE(bw.harteVerletzt, 0); // nobody on a seat twice
}

void TestPlaner::searchLeavesGuestsWithoutASeatAlone()
{
    // Guests 1 and 2 wish to sit side by side and have no seat, guest 3
    // wishes to sit near guest 0, who has one. The search draws its moves
    // from such wishes; the sanitizer build once caught it looking up the
    // table of two guests without a seat.
    Problem p;
    for (int i = 0; i < 6; ++i)
        p.gaeste.push_back({QStringLiteral("G%1").arg(i)});
    p.tische = {{QStringLiteral("1"), Form::Rund, 4, false}, {QStringLiteral("2"), Form::Ehrentafel, 3, false}};
    p.wuensche = {{1, 2, Art::Nebeneinander, 5}, {0, 3, Art::InDerNaehe, 4}, {0, 4, Art::Nebeneinander, 2}};
    Plan start(6);
    start[0] = {0, 0};
    start[4] = {1, 2};
    start[5] = {0, 2};
    for (uint64_t saat = 1; saat <= 3; ++saat) {
        QVERIFY(sucheZaehltRichtig(p, start, saat, 20000));
        const Plan plan = verbessere(p, start, {0, saat, 20000});
        for (int g : {1, 2, 3})
            QCOMPARE(plan[g].tisch, -1);
        QCOMPARE(bewerte(p, plan).unplatziert, 3);
        QVERIFY(bewerte(p, plan).punkte > bewerte(p, start).punkte); // 0 and 4 side by side
    }
}

// Six guests at two tables of four, seats fixed by hand: the wishes met
// are counted against the seats, and the score's parts add up to it.
void TestPlaner::qualityNamesTheWishesMetAndTheScoresSources()
{
    Problem p;
    for (int i = 0; i < 6; ++i) {
        Gast g;
        g.name = QStringLiteral("G%1").arg(i);
        g.geschlecht = 1 + i % 2;
        g.wert[1] = i < 3 ? 1 : 2;
        p.gaeste.push_back(g);
    }
    p.tische = {{QStringLiteral("A"), Form::Rund, 4, false}, {QStringLiteral("B"), Form::Rund, 4, false}};
    // G0 G1 G2 at A on seats 0 1 2, G3 G4 at B on seats 0 2, G5 at A seat 3.
    const Plan plan{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {0, 3}};
    p.wuensche = {{0, 1, Art::Nebeneinander, 4},            // met
                  {0, 2, Art::Nebeneinander, 3},            // not: two apart
                  {3, 4, Art::GernGleicherTisch, 6},        // met
                  {1, 3, Art::LieberNichtGleicherTisch, 2}, // met
                  {2, 5, Art::LieberNichtGleicherTisch, 5}, // not: both at A
                  {0, 3, Art::NichtGleicherTisch, 1}};      // met (hard)
    p.einstellungen.wechselGewicht = 10;
    p.einstellungen.wertGewicht[1] = 100;
    p.einstellungen.alleinGewicht = 1000;
    const Guete g = guete(p, plan);
    QCOMPARE(g.wuensche, 6);
    QCOMPARE(g.erfuellt, 4);
    QCOMPARE(g.nichtErfuellt, (std::vector<int>{1, 4}));
    QCOMPARE(g.ausWuenschen, int64_t(4 + 6 + 2));
    // Herr/Frau side by side: at A the ring G0-G1-G2-G5 is mixed all round
    // (4 pairs); at B seats 0 and 2 are not side by side.
    QCOMPARE(g.ausWechsel, int64_t(4 * 10));
    // Value 1: G0 G1 G2 at A (3 pairs); value 2: G5 alone at A, G3 G4 at B (1 pair).
    QCOMPARE(g.ausWerten, int64_t(4 * 100));
    // G5 knows nobody; everyone else has someone they know at their table.
    QCOMPARE(g.ausAllein, int64_t(0));
    QCOMPARE(g.punkte, g.ausWuenschen + g.ausWechsel + g.ausWerten + g.ausAllein);
    QCOMPARE(g.punkte, bewerte(p, plan).punkte);
    const QStringList text = gueteText(p, g);
    QCOMPARE(text.value(0), QStringLiteral("4 von 6 Wünschen erfüllt; 2 nicht: G0 – G2: nebeneinander; "
                                           "G2 – G5: lieber nicht am selben Tisch"));
    QCOMPARE(text.value(1), QStringLiteral("Bewertung: %1 Punkte (12 aus erfüllten Wünschen, 40 für Herr und Frau "
                                           "nebeneinander, 400 für gleiche Werte am Tisch, 0 für Gäste allein unter "
                                           "Fremden).")
                                .arg(g.punkte));
    // G4 alone at a third table: G3 and G4, who know only each other, lose.
    p.tische.push_back({QStringLiteral("C"), Form::Rund, 4, false});
    Plan allein = plan;
    allein[4] = {2, 0};
    const Guete h = guete(p, allein);
    QCOMPARE(h.ausAllein, int64_t(-2 * 1000));
    QCOMPARE(h.punkte, h.ausWuenschen + h.ausWechsel + h.ausWerten + h.ausAllein);
}

void TestPlaner::qualitySaysBestWhereTheModelProvesIt_data()
{
    QTest::addColumn<int>("gaeste");
    QTest::addColumn<int>("tische");
    QTest::addColumn<int>("plaetze");
    QTest::addColumn<bool>("nurTische"); // only wishes about tables: the model per table is exact
    QTest::addColumn<bool>("tischModell");
    // Small enough for the seat model.
    QTest::newRow("nine guests, seat wishes") << 9 << 3 << 4 << false << false;
    // Forty guests: the model per table, exact for wishes about tables.
    QTest::newRow("forty guests, table wishes") << 40 << 5 << 8 << true << true;
}

// The automatic plan on problems the model closes: the figure says best,
// and a worse plan of the same problem is told how far it is.
void TestPlaner::qualitySaysBestWhereTheModelProvesIt()
{
    QFETCH(int, gaeste);
    QFETCH(int, tische);
    QFETCH(int, plaetze);
    QFETCH(bool, nurTische);
    QFETCH(bool, tischModell);
    Problem p = zufallsProblem(19, gaeste, tische, plaetze, gaeste * 2, true, true);
    if (nurTische)
        for (Wunsch &w : p.wuensche)
            if (w.art == Art::Nebeneinander || w.art == Art::NichtNebeneinander)
                w.art = Art::GernGleicherTisch;
    const Plan plan = automatisch(p, {}, {1.0, 3, -1});
    QCOMPARE(bewerte(p, plan).harteVerletzt, 0);
    const Schranke s = schranke(p, plan, 60);
    QVERIFY(s.bekannt);
    QCOMPARE(s.tischModell, tischModell);
    QVERIFY(!s.sitzeGeschaetzt);
    const Guete g = guete(p, plan);
    QCOMPARE(g.wert, s.wert);
    const QStringList text = gueteText(p, g, &s);
    QVERIFY2(text.last() == QStringLiteral("Bestmöglicher Plan: kein Plan erreicht mehr als %1 Punkte (bewiesen).")
                                .arg(g.punkte),
             qPrintable(text.join(QLatin1Char('\n'))));
    // Two guests exchanged so that the plan holds its hard wishes and falls
    // short: the figure says by how much.
    Plan schwach = plan;
    for (int i = 0; i < gaeste && schwach == plan; ++i)
        for (int j = i + 1; j < gaeste && schwach == plan; ++j) {
            Plan v = plan;
            std::swap(v[i], v[j]);
            if (v[i].tisch != v[j].tisch && bewerte(p, v).harteVerletzt == 0 && guete(p, v).wert < g.wert)
                schwach = v;
        }
    QVERIFY(schwach != plan);
    const Guete h = guete(p, schwach);
    QVERIFY(h.wert < s.wert);
    const QString zeile = gueteText(p, h, &s).last();
    QVERIFY2(zeile.contains(QStringLiteral("%1 Punkte mehr als dieser").arg(s.wert - h.wert)), qPrintable(zeile));
    if (s.wert > 0 && h.wert >= 0)
        QVERIFY2(zeile.startsWith(QStringLiteral("Mindestens %1 % des bestmöglichen Plans")
                                      .arg(int(std::floor(100.0 * double(h.wert) / double(s.wert))))),
                 qPrintable(zeile));
}

// A wedding with seat wishes, Herr/Frau and ratings, too large to close:
// the bound per table is a real bound, above every plan a longer search
// reaches, and the figure says what it counts.
void TestPlaner::boundIsNeverBelowALongerRun()
{
    Problem p = beispielFest(120, 15, 8, 240, 5);
    p.einstellungen = {2, {3, 0, 0, 0, 0, 0}, 4};
    const Plan kurz = automatisch(p, {}, {0.5, 1, -1});
    const Schranke s = schranke(p, kurz, 5);
    QVERIFY(s.bekannt);
    QVERIFY(s.tischModell && s.sitzeGeschaetzt);
    for (uint64_t saat = 1; saat <= 3; ++saat) {
        const Plan lang = automatisch(p, {}, {3.0, saat, -1});
        QCOMPARE(bewerte(p, lang).harteVerletzt, 0);
        QVERIFY2(guete(p, lang).wert <= s.wert,
                 qPrintable(QStringLiteral("%1 > %2").arg(guete(p, lang).wert).arg(s.wert)));
    }
    const QStringList text = gueteText(p, guete(p, kurz), &s);
    QVERIFY2(text.last().startsWith(QStringLiteral("Die Grenze ist nach Tischen gerechnet")),
             qPrintable(text.join(QLatin1Char('\n'))));
}

void TestPlaner::boundWithoutSeatsHoldsTheOptimum_data()
{
    QTest::addColumn<uint64_t>("saat");
    QTest::addColumn<bool>("nurTische"); // wishes about tables only, no Herr/Frau: the bound is the optimum
    QTest::addColumn<bool>("extras");    // Herr/Frau, a rating, nobody alone
    QTest::addColumn<bool>("ehrentisch");
    QTest::addColumn<bool>("fest");
    QTest::addColumn<bool>("gemischt"); // tables of 3, 4 and 5 seats
    QTest::newRow("households and friends") << uint64_t(31) << true << false << false << false << false;
    QTest::newRow("other households") << uint64_t(32) << true << false << false << false << false;
    QTest::newRow("ratings and nobody alone") << uint64_t(33) << true << true << false << false << false;
    QTest::newRow("head table") << uint64_t(34) << true << false << true << false << false;
    QTest::newRow("locked guests") << uint64_t(35) << true << false << false << true << false;
    QTest::newRow("tables of three sizes") << uint64_t(36) << true << false << false << false << true;
    QTest::newRow("seat wishes and everything") << uint64_t(37) << false << true << true << true << true;
    QTest::newRow("seat wishes, Herr/Frau and ratings") << uint64_t(38) << false << true << false << false << false;
}

// Households who must sit together, friends, pairs apart: the models
// without seats never promise less than the seat model's proven optimum,
// and where they count exactly what the score counts they prove it.
void TestPlaner::boundWithoutSeatsHoldsTheOptimum()
{
    QFETCH(uint64_t, saat);
    QFETCH(bool, nurTische);
    QFETCH(bool, extras);
    QFETCH(bool, ehrentisch);
    QFETCH(bool, fest);
    QFETCH(bool, gemischt);
    Problem p = zufallsProblem(saat, 10, 3, 4, 16, true, true);
    if (nurTische)
        for (Wunsch &w : p.wuensche)
            if (w.art == Art::Nebeneinander || w.art == Art::NichtNebeneinander)
                w.art = Art::GernGleicherTisch;
    for (Tisch &t : p.tische)
        t.form = Form::Rund;
    if (gemischt) {
        p.tische[0].plaetze = 3;
        p.tische[2].plaetze = 5;
    }
    if (extras)
        p.einstellungen = {nurTische ? 0 : 3, {4, 0, 0, 0, 0, 0}, 5};
    if (ehrentisch) {
        p.tische[0].ehrentisch = true;
        p.gaeste[0].ehrengast = p.gaeste[1].ehrengast = true;
    }
    Plan start = gierig(p);
    if (fest) {
        p.gaeste[2].fest = p.gaeste[7].fest = true;
        QVERIFY(start[2].tisch >= 0 && start[7].tisch >= 0);
    }
    const ExaktErgebnis ex = loeseExakt(p, start, 60);
    QVERIFY(ex.geloest && ex.bewiesen);
    const int64_t optimum = guete(p, ex.plan).wert;
    const Schranke s = schrankeOhneSitze(p, start, 30);
    QVERIFY(s.bekannt);
    QVERIFY2(s.wert >= optimum, qPrintable(QStringLiteral("%1 < %2").arg(s.wert).arg(optimum)));
    if (nurTische)
        QCOMPARE(s.wert, optimum);
    // From the optimum as its start the same holds.
    const Schranke t = schrankeOhneSitze(p, ex.plan, 30);
    QVERIFY(t.bekannt && t.wert >= optimum);
    if (nurTische)
        QCOMPARE(t.wert, optimum);
}

void TestPlaner::seatBoundHoldsTheLongRuns_data()
{
    QTest::addColumn<int>("gaeste");
    QTest::addColumn<int>("tische");
    QTest::addColumn<int>("plaetze");
    QTest::addColumn<int>("wuensche");
    QTest::addColumn<int>("wechsel");
    QTest::addColumn<int>("wert");
    QTest::addColumn<int>("frauen"); // -1: every other guest
    QTest::addColumn<int>("werte");  // values of the rating
    QTest::newRow("wedding of 40") << 40 << 6 << 8 << 80 << 2 << 3 << -1 << 4;
    QTest::newRow("Herr/Frau weigh most, few Frauen") << 40 << 6 << 8 << 80 << 10 << 1 << 8 << 4;
    QTest::newRow("ratings weigh most") << 48 << 6 << 9 << 90 << 1 << 6 << -1 << 2;
    QTest::newRow("all of one rating, beyond the model of pairs") << 210 << 21 << 11 << 300 << 1 << 2 << -1 << 1;
}

// Seat wishes, Herr/Frau and ratings, where the bound counts them per
// guest and pair: never below what the search reaches in long runs.
void TestPlaner::seatBoundHoldsTheLongRuns()
{
    QFETCH(int, gaeste);
    QFETCH(int, tische);
    QFETCH(int, plaetze);
    QFETCH(int, wuensche);
    QFETCH(int, wechsel);
    QFETCH(int, wert);
    QFETCH(int, frauen);
    QFETCH(int, werte);
    Problem p = beispielFest(gaeste, tische, plaetze, wuensche, uint64_t(gaeste + wechsel));
    p.einstellungen = {wechsel, {wert, 0, 0, 0, 0, 0}, 4};
    for (int i = 0; i < gaeste; ++i) {
        if (frauen >= 0)
            p.gaeste[i].geschlecht = i < frauen ? 2 : 1;
        p.gaeste[i].wert[0] = i * 7 % werte;
    }
    int64_t besterLauf = INT64_MIN;
    for (uint64_t saat = 1; saat <= 3; ++saat) {
        const Plan lang = automatisch(p, {}, {0, saat, 3 * grundSchritte(gaeste)});
        QCOMPARE(bewerte(p, lang).harteVerletzt, 0);
        besterLauf = std::max(besterLauf, guete(p, lang).wert);
    }
    const Plan kurz = automatisch(p, {}, {0, 9, grundSchritte(gaeste) / 4});
    const Schranke s = schrankeOhneSitze(p, kurz, 10);
    QVERIFY(s.bekannt);
    QVERIFY2(s.wert >= besterLauf, qPrintable(QStringLiteral("%1 < %2").arg(s.wert).arg(besterLauf)));
}

// Stopped before the solver starts, on a plan it would work on for two
// minutes: nothing is solved, and the figure says it was stopped.
void TestPlaner::stoppedBoundEndsSoon()
{
    Problem p = beispielFest(200, 20, 10, 400, 9);
    p.einstellungen = {2, {3, 1, 0, 0, 0, 0}, 4};
    const Plan plan = automatisch(p, {}, {0.3, 1, -1});
    std::atomic<bool> abbruch{true};
    QElapsedTimer uhr;
    uhr.start();
    const Schranke s = schranke(p, plan, 120, &abbruch);
    QVERIFY(s.abgebrochen);
    QVERIFY(!s.bekannt);
    QVERIFY2(uhr.elapsed() < 60000, qPrintable(QString::number(uhr.elapsed())));
    QCOMPARE(gueteText(p, guete(p, plan), &s).last(),
             QStringLiteral("Die Berechnung des bestmöglichen Plans wurde abgebrochen."));
}

void TestPlaner::reseatingMovesFewGuests_data()
{
    QTest::addColumn<int>("absagen");
    QTest::addColumn<int>("dazu");
    QTest::newRow("two decline") << 2 << 0;
    QTest::newRow("a couple comes, friends of seated guests") << 0 << 2;
    QTest::newRow("one declines, two come") << 1 << 2;
}

// A wedding of 60 at 8 tables of 8, planned; then guests decline or come.
// Mended with few changes, the newcomers get seats, every hard wish holds,
// and few of the seated move, where a new plan moves most of them.
void TestPlaner::reseatingMovesFewGuests()
{
    QFETCH(int, absagen);
    QFETCH(int, dazu);
    const Problem p = beispielFest(60, 8, 8, 100, 4);
    const Plan vorher = automatisch(p, {}, {1.0, 1, -1});
    QCOMPARE(bewerte(p, vorher).harteVerletzt, 0);
    // Who declines goes with their wishes; the others keep their index order.
    std::vector<int> bleibt;
    for (int i = 0; i < 60; ++i)
        if (i < 10 || i >= 10 + absagen) // guests 10, 11 decline
            bleibt.push_back(i);
    Problem q;
    q.tische = p.tische;
    q.einstellungen = p.einstellungen;
    std::vector<int> neuerIndex(60, -1);
    Plan start;
    for (int i : bleibt) {
        neuerIndex[i] = int(q.gaeste.size());
        q.gaeste.push_back(p.gaeste[i]);
        start.push_back(vorher[i]);
    }
    for (const Wunsch &w : p.wuensche)
        if (neuerIndex[w.a] >= 0 && neuerIndex[w.b] >= 0)
            q.wuensche.push_back({neuerIndex[w.a], neuerIndex[w.b], w.art, w.gewicht});
    const int alt = int(q.gaeste.size());
    for (int k = 0; k < dazu; ++k) {
        Gast g;
        g.name = QStringLiteral("Neu%1").arg(k);
        g.geschlecht = 1 + k % 2;
        q.gaeste.push_back(g);
        start.push_back({});
        q.wuensche.push_back({alt + k, 3 + 7 * k, Art::GernGleicherTisch, 5});
    }
    if (dazu == 2)
        q.wuensche.push_back({alt, alt + 1, Art::GleicherTisch, 1});
    // A wish among the seated met nowhere yet keeps the search busy.
    const Plan plan = neuSetzen(q, start, {1.0, 2, -1});
    const Bewertung b = bewerte(q, plan);
    QCOMPARE(b.harteVerletzt, 0);
    QCOMPARE(b.unplatziert, 0);
    const int bewegt = umgesetzt(start, plan);
    QVERIFY2(bewegt <= 4, qPrintable(QString::number(bewegt)));
    // Never more guests not of honour at the head table than before, or
    // than the other tables' seats make needed.
    int andere = 0, sitzeAnders = 0;
    for (const Gast &g : q.gaeste)
        andere += !g.ehrengast;
    for (const Tisch &t : q.tische)
        sitzeAnders += t.ehrentisch ? 0 : t.plaetze;
    QVERIFY(guete(q, plan).fremdeAmEhrentisch <= std::max(guete(q, start).fremdeAmEhrentisch, andere - sitzeAnders));
    const Plan neu = automatisch(q, {}, {1.0, 2, -1});
    QVERIFY2(umgesetzt(start, neu) > 20, qPrintable(QString::number(umgesetzt(start, neu))));
    // Where moving pays clearly it is done: with no threshold the seated
    // move to gain, and the plan scores at least as much.
    const Plan frei = neuSetzen(q, start, {1.0, 2, -1}, 0);
    QVERIFY(bewerte(q, frei).punkte >= b.punkte);
}

// Two full tables of six: a family of three and three single guests at the
// first whose friends all sit at the second, where three single guests'
// friends sit at the first. No move of one guest gains, and no household
// of three finds one of its size to change places with; the best plan
// takes the family and three single guests across at once. The search
// given a single move, and its sweep over the tables after it, finds it.
void TestPlaner::householdsChangeTablesWhole()
{
    Problem p;
    for (int i = 0; i < 12; ++i)
        p.gaeste.push_back({QStringLiteral("G%1").arg(i)});
    p.tische = {{QStringLiteral("1"), Form::Rund, 6, false}, {QStringLiteral("2"), Form::Rund, 6, false}};
    p.wuensche = {{0, 1, Art::GleicherTisch, 1}, {0, 2, Art::GleicherTisch, 1}};
    for (int k = 0; k < 3; ++k) {
        p.wuensche.push_back({k, 6 + k, Art::GernGleicherTisch, 4});
        p.wuensche.push_back({3 + k, 9 + k, Art::GernGleicherTisch, 4});
    }
    // 9, whose friend sits with the family now, must not sit with the
    // family: the division that gains most keeps that too.
    p.wuensche.push_back({9, 1, Art::NichtGleicherTisch, 1});
    Plan start(12);
    for (int i = 0; i < 12; ++i)
        start[i] = {i / 6, i % 6};
    QCOMPARE(bewerte(p, start).punkte, 0);
    // With a member of the family locked, the family stays and its friends
    // come over, as many single guests going the other way.
    for (const bool fest : {false, true}) {
        p.gaeste[0].fest = fest;
        const auto pruefe = [&](const Plan &plan) {
            const Bewertung bw = bewerte(p, plan);
            QCOMPARE(bw.harteVerletzt, 0);
            QCOMPARE(bw.unplatziert, 0);
            QCOMPARE(bw.punkte, 24);
            for (int i : {0, 1, 2, 6, 7, 8})
                QCOMPARE(plan[i].tisch, plan[0].tisch);
            if (fest)
                QCOMPARE(plan[0], start[0]);
        };
        for (uint64_t saat = 1; saat <= 4; ++saat)
            pruefe(verbessere(p, start, {0, saat, 1}));
        // The exact model given the two tables divides them alike.
        const ExaktErgebnis e = loeseTische(p, start, {0, 1}, 10);
        QVERIFY(e.geloest && e.bewiesen);
        QCOMPARE(e.punkte, 24);
        pruefe(e.plan);
    }
}

void TestPlaner::longerRunNeverEndsBelowAShorterOne_data()
{
    QTest::addColumn<int>("gaeste");
    QTest::addColumn<int>("plaetze");
    QTest::addColumn<uint64_t>("saat");
    QTest::newRow("36 guests, one cooling") << 36 << 6 << uint64_t(11);
    QTest::newRow("64 guests, a wedding's rounds") << 64 << 8 << uint64_t(12);
    QTest::newRow("96 guests, a wedding's rounds") << 96 << 8 << uint64_t(13);
}

// Counted in moves, from the moves that stand for the usual time up: the
// longer run makes the shorter one's moves first and keeps the best, so it
// ends at least as high, whether it stops within a round or after more of
// them, and the same run twice ends alike.
void TestPlaner::longerRunNeverEndsBelowAShorterOne()
{
    QFETCH(int, gaeste);
    QFETCH(int, plaetze);
    QFETCH(uint64_t, saat);
    const Problem p = hochzeit(saat, gaeste, plaetze);
    const int64_t grund = grundSchritte(gaeste);
    for (uint64_t lauf = 1; lauf <= 3; ++lauf) {
        int64_t vorher = INT64_MIN;
        for (const int64_t schritte : {grund, grund + grund / 5, 2 * grund, 3 * grund + grund / 3, 6 * grund}) {
            const Plan plan = automatisch(p, {}, {0, lauf, schritte});
            const Bewertung bw = bewerte(p, plan);
            QCOMPARE(bw.harteVerletzt, 0);
            QCOMPARE(bw.unplatziert, 0);
            QVERIFY2(bw.punkte >= vorher, qPrintable(QStringLiteral("seed %1: %2 moves %3, fewer %4")
                                                         .arg(lauf)
                                                         .arg(schritte)
                                                         .arg(bw.punkte)
                                                         .arg(vorher)));
            vorher = bw.punkte;
            if (schritte == 2 * grund)
                QCOMPARE(automatisch(p, {}, {0, lauf, schritte}), plan);
        }
    }
}

QTEST_GUILESS_MAIN(TestPlaner)
#include "tst_planer.moc"
