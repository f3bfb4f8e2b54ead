#include "../data/guest_fixture.h"
#include "data/gaeste.h"
#include "fake_messages.h"
#include "old_layout.h"
#include "sitzplan/speicher.h"
#include "test_env.h"

#include <QTest>

using namespace sitzplan;

// The seating program taking an event's guests by their replies: accepted
// ones (and, when asked, open ones) with their companions, each with meal
// and allergens; a guest who declines later no longer comes.
class TestSitzplanZusagen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acceptedGuestsAreTaken_data();
    void acceptedGuestsAreTaken();
    void declinedLaterIsNoLongerComing();
    void mealAndAllergensAreShown();
    void olderLayoutTakesNobody();

private:
    PlanDaten lade();
    QString liste();

    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Speicher> m_speicher;
    QList<int> m_g;
};

void TestSitzplanZusagen::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // Five guests of the wedding (event 1), none ticked "Zum Essen
    // eingeladen": Anna accepted and brings a companion, Max accepted,
    // Eva declined, Tim has not answered, Ida is not invited.
    for (const char *n : {"Anna", "Max", "Eva", "Tim", "Ida"}) {
        m_g << insertGuest(*m_db, QStringLiteral("Gast"), QString::fromUtf8(n));
        QVERIFY(m_db->exec(QString("insert into ordnung values (%1, 1)").arg(m_g.last())));
    }
    QVERIFY(m_db->exec(QString("insert into antwort (person_fk, fest_fk, antwort, eingeladen) values (%1, 1, 'Z', 1), "
                               "(%2, 1, 'Z', 1), (%3, 1, 'A', 1), (%4, 1, 'O', 0)")
                           .arg(m_g[0])
                           .arg(m_g[1])
                           .arg(m_g[2])
                           .arg(m_g[4])));
    m_g << gaeste::begleitung_anlegen(m_g[0]);
    m_speicher = std::make_unique<Speicher>(m_db->dm().db_connection());
    QString fehler;
    QVERIFY2(m_speicher->tabellenAnlegen(&fehler), qPrintable(fehler));
}

void TestSitzplanZusagen::cleanup()
{
    m_speicher.reset();
    m_db.reset();
    m_messages.reset();
}

PlanDaten TestSitzplanZusagen::lade()
{
    PlanDaten d;
    QString fehler;
    if (!m_speicher->laden(1, d, &fehler))
        QTest::qFail(qPrintable(fehler), __FILE__, __LINE__);
    return d;
}

QString TestSitzplanZusagen::liste()
{
    return m_db->value("select group_concat(ifnull(vorname, '-') order by id separator ',') from gast where fest_fk = 1");
}

void TestSitzplanZusagen::acceptedGuestsAreTaken_data()
{
    QTest::addColumn<bool>("openToo");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("list");
    QTest::newRow("accepted") << false << 3 << "Anna,Max,-";
    QTest::newRow("accepted and open") << true << 4 << "Anna,Max,Tim,-";
}

void TestSitzplanZusagen::acceptedGuestsAreTaken()
{
    QFETCH(bool, openToo);
    QFETCH(int, added);
    QFETCH(QString, list);
    QString fehler;
    QCOMPARE(m_speicher->zusagenUebernehmen(1, openToo, &fehler), added);
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
    // The companion (no first name) comes after the named guests.
    QCOMPARE(liste(), list);
    QCOMPARE(m_db->value("select count(*) from gast where fest_fk = 1 and name = 'Begleitung von Anna Gast'"), "1");
    // Taken again: nobody twice.
    QCOMPARE(m_speicher->zusagenUebernehmen(1, openToo, &fehler), 0);
    QCOMPARE(liste(), list);
    // Those taken can be seated although their card's flag is off.
    const PlanDaten d = lade();
    QCOMPARE(int(d.gaeste.size()), added);
    for (const GastZeile &g : d.gaeste)
        QVERIFY2(g.platzierbar(), qPrintable(g.anzeigename()));
}

void TestSitzplanZusagen::declinedLaterIsNoLongerComing()
{
    QString fehler;
    QCOMPARE(m_speicher->zusagenUebernehmen(1, false, &fehler), 3);
    PlanDaten d = lade();
    d.tische.push_back({});
    d.tische.back().tisch.name = QStringLiteral("Tisch 1");
    d.tische.back().tisch.plaetze = 8;
    for (GastZeile &g : d.gaeste) {
        g.tisch = 0;
        g.platz = int(&g - &d.gaeste.front());
    }
    QCOMPARE(m_speicher->speichern(d, &fehler), Speicher::Ergebnis::Gespeichert);
    gaeste::setze_antworten(1, {m_g[1]}, gaeste::Antwort::abgesagt, std::nullopt);
    d = lade();
    const auto max = std::find_if(d.gaeste.begin(), d.gaeste.end(), [](const GastZeile &g) { return g.vorname == "Max"; });
    QVERIFY(max != d.gaeste.end());
    QVERIFY(max->abgesagt);
    QVERIFY(!max->platzierbar());
    QCOMPARE(max->tisch, -1);
    QCOMPARE(std::count_if(d.gaeste.begin(), d.gaeste.end(), [](const GastZeile &g) { return g.tisch == 0; }), 2);
}

void TestSitzplanZusagen::mealAndAllergensAreShown()
{
    gaeste::menues_anlegen(1, {"Fisch"});
    gaeste::setze_antworten(1, {m_g[0]}, gaeste::Antwort::zugesagt, QStringLiteral("Fisch"));
    gaeste::setze_allergene(m_g[0], {5, 7}, QStringLiteral("vegan"));
    QString fehler;
    m_speicher->zusagenUebernehmen(1, false, &fehler);
    const PlanDaten d = lade();
    const auto anna = std::find_if(d.gaeste.begin(), d.gaeste.end(), [](const GastZeile &g) { return g.vorname == "Anna"; });
    QVERIFY(anna != d.gaeste.end());
    QCOMPARE(anna->menue, "Fisch");
    QCOMPARE(anna->allergene, "Erdnüsse, Milch; vegan");
}

void TestSitzplanZusagen::olderLayoutTakesNobody()
{
    QVERIFY(makePreviousLayout(*m_db));
    QString fehler;
    QCOMPARE(m_speicher->zusagenUebernehmen(1, true, &fehler), 0);
    QCOMPARE(m_db->count("gast"), 0);
    QVERIFY(m_db->exec(QString("call in_gastlist(%1, 'Gast', 'Anna', 1)").arg(m_g[0])));
    const PlanDaten d = lade();
    QCOMPARE(int(d.gaeste.size()), 1);
    QVERIFY(!d.gaeste.front().abgesagt);
    QVERIFY(!d.gaeste.front().platzierbar()); // the card's flag decides, as before
}

QTEST_GUILESS_MAIN(TestSitzplanZusagen)
#include "tst_sitzplan_zusagen.moc"
