#include "data/gaeste.h"
#include "data/uebersicht_modell.h"
#include "guest_fixture.h"
#include "test_env.h"

#include <QTest>

// The overview's model against a real database, without any widget: rows,
// columns, German sorting, filters, search and the household view.
class TestUebersichtModell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsShowRepliesPerEvent();
    void germanSort_data();
    void germanSort();
    void filterByEventAndReply_data();
    void filterByEventAndReply();
    void searchFindsNameHouseholdAndPhone_data();
    void searchFindsNameHouseholdAndPhone();
    void householdView();
    void reloadKeepsFiltersAndSort();
    void companionSortsAfterHisGuest();

private:
    QStringList column(const GaesteModell &m, int c);
    std::unique_ptr<TestDatabase> m_db;
};

void TestUebersichtModell::init()
{
    gaeste::heute = [] { return QDate(2030, 6, 15); };
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    // Two events; six guests: a couple in a household, a child, a companion.
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (2, 'Polterabend')"));
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, vorname, geburtsdatum) values "
                       "(1, 1, 2, 'Öztürk', 'Lea', null), (2, 1, 1, 'Müller', 'Max', null), "
                       "(3, 1, 2, 'Müller', 'Anna', null), (4, 1, 2, 'Abel', 'Zoë', '2020-01-01'), "
                       "(5, 1, 1, 'Ober', 'Ulf', null), (6, 1, 1, 'Ärger', 'Tom', null)"));
    QVERIFY(m_db->exec("insert into telefon (person_fk, nummer_fk, nummer) values (5, 1, '031 555 12 34')"));
    QVERIFY(m_db->exec("insert into ordnung values (1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (2, 2), (6, 2)"));
    QVERIFY(m_db->exec("insert into haushalt (haushalt_pk) values (1)"));
    QVERIFY(m_db->exec("update person set haushalt_fk = 1 where person_pk in (2, 3)"));
    QVERIFY(m_db->exec("insert into menue (menue_pk, fest_fk, name) values (1, 1, 'Fisch')"));
    QVERIFY(m_db->exec("insert into antwort (person_fk, fest_fk, antwort, menue_fk, eingeladen) values "
                       "(2, 1, 'Z', 1, 1), (3, 1, 'A', null, 1), (5, 1, 'O', null, 0), (2, 2, 'Z', null, 1)"));
}

void TestUebersichtModell::cleanup()
{
    m_db.reset();
    gaeste::heute = [] { return QDate::currentDate(); };
}

QStringList TestUebersichtModell::column(const GaesteModell &m, int c)
{
    QStringList r;
    for (int row = 0; row < m.rowCount(); ++row)
        r << m.index(row, c).data().toString();
    return r;
}

void TestUebersichtModell::rowsShowRepliesPerEvent()
{
    GaesteModell m;
    m.laden();
    m.setFest(1);
    QCOMPARE(m.columnCount(), 10);
    QCOMPARE(m.headerData(5, Qt::Horizontal).toString(), "Hochzeit");
    QCOMPARE(m.headerData(6, Qt::Horizontal).toString(), "Polterabend");
    QCOMPARE(m.rowCount(), 5); // on the wedding's list
    m.sort(GaesteModell::sp_name);
    QCOMPARE(column(m, GaesteModell::sp_name), QStringList({"Abel", "Müller", "Müller", "Ober", "Öztürk"}));
    QCOMPARE(column(m, GaesteModell::sp_vorname), QStringList({"Zoë", "Anna", "Max", "Ulf", "Lea"}));
    QCOMPARE(column(m, 5), QStringList({"offen", "abgesagt", "zugesagt", "nicht eingeladen", "offen"}));
    QCOMPARE(column(m, 6), QStringList({"", "", "zugesagt", "", ""}));
    QCOMPARE(column(m, m.spalteMenue()), QStringList({"", "", "Fisch", "", ""}));
    QCOMPARE(column(m, m.spalteGruppe()), QStringList({"Kind", "Erwachsen", "Erwachsen", "Erwachsen", "Erwachsen"}));
    QCOMPARE(column(m, GaesteModell::sp_haushalt), QStringList({"", "Familie Müller", "Familie Müller", "", ""}));
    QCOMPARE(column(m, GaesteModell::sp_feste).at(2), "Hochzeit, Polterabend");
    QCOMPARE(column(m, GaesteModell::sp_telefon).at(3), "031 555 12 34");
    QCOMPARE(m.person(2), 2);
    QCOMPARE(m.titel(2), "Müller Max");
    m.setFest(0);
    QCOMPARE(m.rowCount(), 6);
}

void TestUebersichtModell::germanSort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("name") << int(GaesteModell::sp_name) << int(Qt::AscendingOrder)
                          << QStringList{"Abel", "Ärger", "Müller", "Müller", "Ober", "Öztürk"};
    QTest::newRow("name, descending") << int(GaesteModell::sp_name) << int(Qt::DescendingOrder)
                                      << QStringList{"Öztürk", "Ober", "Müller", "Müller", "Ärger", "Abel"};
    QTest::newRow("first name") << int(GaesteModell::sp_vorname) << int(Qt::AscendingOrder)
                                << QStringList{"Müller", "Öztürk", "Müller", "Ärger", "Ober", "Abel"};
    QTest::newRow("wedding reply, then name") << 5 << int(Qt::AscendingOrder)
                                              << QStringList{"Ärger", "Müller", "Ober", "Abel", "Öztürk", "Müller"};
}

void TestUebersichtModell::germanSort()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, names);
    GaesteModell m;
    m.laden();
    m.setFest(0);
    m.sort(column, Qt::SortOrder(order));
    QCOMPARE(this->column(m, GaesteModell::sp_name), names);
}

void TestUebersichtModell::filterByEventAndReply_data()
{
    QTest::addColumn<int>("fest");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("firstNames");
    QTest::newRow("wedding, not answered yet") << 1 << int(GaesteModell::Filter::offen) << QStringList{"Zoë", "Lea"};
    QTest::newRow("wedding, accepted") << 1 << int(GaesteModell::Filter::zugesagt) << QStringList{"Max"};
    QTest::newRow("wedding, declined") << 1 << int(GaesteModell::Filter::abgesagt) << QStringList{"Anna"};
    QTest::newRow("wedding, not invited") << 1 << int(GaesteModell::Filter::nicht_eingeladen) << QStringList{"Ulf"};
    QTest::newRow("eve, open") << 2 << int(GaesteModell::Filter::offen) << QStringList{"Tom"};
    QTest::newRow("all guests ignore the reply") << 0 << int(GaesteModell::Filter::zugesagt)
                                                 << QStringList{"Zoë", "Tom", "Anna", "Max", "Ulf", "Lea"};
}

void TestUebersichtModell::filterByEventAndReply()
{
    QFETCH(int, fest);
    QFETCH(int, filter);
    QFETCH(QStringList, firstNames);
    GaesteModell m;
    m.laden();
    m.setFest(fest);
    m.setFilter(GaesteModell::Filter(filter));
    QCOMPARE(column(m, GaesteModell::sp_vorname), firstNames);
}

void TestUebersichtModell::searchFindsNameHouseholdAndPhone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("firstNames");
    QTest::newRow("name, any case") << "MÜLL" << QStringList{"Anna", "Max"};
    QTest::newRow("household") << "familie" << QStringList{"Anna", "Max"};
    QTest::newRow("phone") << "555 12" << QStringList{"Ulf"};
    QTest::newRow("first name with a diaeresis") << "zoë" << QStringList{"Zoë"};
    QTest::newRow("nothing") << "Xaver" << QStringList{};
}

void TestUebersichtModell::searchFindsNameHouseholdAndPhone()
{
    QFETCH(QString, text);
    QFETCH(QStringList, firstNames);
    GaesteModell m;
    m.laden();
    m.setSuche(text);
    QCOMPARE(column(m, GaesteModell::sp_vorname), firstNames);
}

void TestUebersichtModell::householdView()
{
    GaesteModell m;
    m.laden();
    m.setFest(1);
    m.setAnsicht(GaesteModell::Ansicht::haushalte);
    m.sort(GaesteModell::sp_name);
    QCOMPARE(m.headerData(GaesteModell::sp_name, Qt::Horizontal).toString(), "Haushalt");
    QCOMPARE(column(m, GaesteModell::sp_name),
             QStringList({"Familie Müller", "Lea Öztürk", "Ulf Ober", "Zoë Abel"}));
    QCOMPARE(column(m, GaesteModell::sp_vorname).at(0), "Max, Anna");
    QCOMPARE(column(m, GaesteModell::sp_haushalt).at(0), "2");
    QCOMPARE(column(m, 5).at(0), "1 zugesagt, 1 abgesagt");
    QCOMPARE(column(m, m.spalteGruppe()).at(0), "Erwachsen");
    QCOMPARE(m.personen({0, 3}), QList<int>({2, 3, 4}));
    QCOMPARE(m.gaesteGezeigt(), 5);
    m.setFilter(GaesteModell::Filter::zugesagt);
    QCOMPARE(column(m, GaesteModell::sp_haushalt), QStringList{"1"});
}

// Read again after a change elsewhere: the view stays as the user set it.
void TestUebersichtModell::reloadKeepsFiltersAndSort()
{
    GaesteModell m;
    m.laden();
    m.setFest(1);
    m.setFilter(GaesteModell::Filter::offen);
    m.sort(GaesteModell::sp_name, Qt::DescendingOrder);
    QCOMPARE(column(m, GaesteModell::sp_vorname), QStringList({"Lea", "Zoë"}));
    QVERIFY(m_db->exec("update antwort set antwort = 'O' where person_fk = 2 and fest_fk = 1"));
    m.laden();
    QCOMPARE(column(m, GaesteModell::sp_vorname), QStringList({"Lea", "Max", "Zoë"}));
}

void TestUebersichtModell::companionSortsAfterHisGuest()
{
    QVERIFY(m_db->exec("insert into person (person_pk, ort_fk, anrede_fk, name, begleitung_von) values "
                       "(7, 1, 1, 'Begleitung von Ulf Ober', 5)"));
    QVERIFY(m_db->exec("insert into ordnung values (7, 1)"));
    GaesteModell m;
    m.laden();
    m.setFest(1);
    m.sort(GaesteModell::sp_name);
    QCOMPARE(column(m, GaesteModell::sp_name),
             QStringList({"Abel", "Müller", "Müller", "Ober", "Begleitung von Ulf Ober", "Öztürk"}));
    m.sort(GaesteModell::sp_name, Qt::DescendingOrder);
    QCOMPARE(column(m, GaesteModell::sp_name),
             QStringList({"Öztürk", "Ober", "Begleitung von Ulf Ober", "Müller", "Müller", "Abel"}));
}

QTEST_GUILESS_MAIN(TestUebersichtModell)
#include "tst_uebersicht_modell.moc"
