#include "data/db_upgrade.h"
#include "data/feldregeln.h"
#include "data/stamm_regeln.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "fake_messages.h"
#include "old_layout.h"
#include "test_env.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>

// The schema as the program creates it: tables, views, procedures, first rows.
class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRows();
    void personExportRepeatsPerNumberAndEvent();
    void flagsReadJaNein();
    void altIsAgeReachedThisCalendarYear();
    void deletingGuestCascadesButNotWithGifts();
    void inGastlistAddsGuestOnce();
    void ordnungInRejects_data();
    void ordnungInRejects();
    void ordnungInFindsTheEventOfThatName();
    void textColumnsTakeAnyCharacter();
    void procedureParametersAreTheColumns_data();
    void procedureParametersAreTheColumns();
    void inPersonDataGivesEachConnectionItsOwnRow();
    void inPersonDataHandsBackItsRowWhileAnotherUserInserts();
    void everyTableHasAPrimaryKey();
    void upgradeGivesEveryTableAPrimaryKey();
    void masterNamesUniqueAsTheEditorsCompare_data();
    void masterNamesUniqueAsTheEditorsCompare();
    void upgradeRenamesNamesThereTwice();
    void upgradeCutsNamesAsTheServerCounts();
    void upgradeRenamesNamesWrittenMeanwhile();
    void upgradeRefusedHalfWayRenamesNothing();
    void earlyCheckAgreesWithTheKey_data();
    void earlyCheckAgreesWithTheKey();
    void upgradeKeepsNamesTheTablesCollationTookAsOne();
    void upgradeChangesTheKeysCollation();

private:
    int addGuest(const QString &name, const QString &vorname = QStringLiteral("Hans"));
    // A second event; its key is the one the server handed out (on a
    // cluster node keys step by the cluster's size).
    int addEvent(const QString &name);
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
};

void TestSchema::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
}

void TestSchema::cleanup()
{
    m_db.reset();
    m_messages.reset();
}

int TestSchema::addGuest(const QString &name, const QString &vorname)
{
    const bool ok = m_db->exec(
        QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) values (1, 1, '%1', '%2')")
            .arg(name, vorname));
    return ok ? m_db->value(QStringLiteral("select last_insert_id()")).toInt() : -1;
}

int TestSchema::addEvent(const QString &name)
{
    const bool ok = m_db->exec(QStringLiteral("insert into stimme (art_stimme) values ('%1')").arg(name));
    return ok ? m_db->value(QStringLiteral("select last_insert_id()")).toInt() : -1;
}

void TestSchema::firstRows()
{
    QCOMPARE(m_db->value("select group_concat(anrede_name order by anrede_pk) from anrede"), "Herr,Frau");
    QCOMPARE(m_db->value("select group_concat(concat(stimme_pk, ':', art_stimme)) from stimme"), "1:Hochzeit");
    QCOMPARE(m_db->value("select group_concat(concat(nummer_pk, ':', art_nummer)) from nummer"), "1:Tel.");
    QCOMPARE(m_db->value("select group_concat(concat(ort_pk, ':', plz, ' ', ortname)) from ort"), "1:3000 Bern");
    QCOMPARE(m_db->value("select group_concat(concat(name, '=', recht) separator ',') from rolle"),
             "ver_db=" + db_upgrade::aktuelle_version() + ",ver_prog=1.1.0.0,root=ERWEITERT");
    for (const char *table : {"person", "kategorie", "ordnung", "geschenk", "telefon", "gast"})
        QCOMPARE(m_db->count(table), 0);
    QCOMPARE(m_db->value("select count(*) from information_schema.routines where routine_schema = database()"), "3");
    QCOMPARE(m_db->value("select count(*) from information_schema.tables where table_schema = database() "
                         "and table_type = 'BASE TABLE' and table_collation not like 'utf8mb4%'"),
             "0");
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestSchema::personExportRepeatsPerNumberAndEvent()
{
    const int two = addGuest("Muster");
    const int none = addGuest("Ohnenummer");
    const int polterabend = addEvent("Polterabend");
    for (int guest : {two, none}) {
        QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1), (%1, %2)").arg(guest).arg(polterabend)));
    }
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values "
                                      "(%1, 1, '031 111'), (%1, 1, 'hans@example.org')")
                           .arg(two)));
    QCOMPARE(m_db->value("select count(*) from v_person_export where NAME = 'Muster'"), "4");
    QCOMPARE(m_db->value("select count(*) from v_person_export where NAME = 'Ohnenummer'"), "0");
    QCOMPARE(m_db->value("select count(*) from v_geburtstagsliste"), "4");
}

void TestSchema::flagsReadJaNein()
{
    const int guest = addGuest("Flagge");
    QVERIFY(m_db->exec(QStringLiteral("update person set eingeladen = 1, geschenk = 0, danke = 1, antwort = 0 "
                                      "where person_pk = %1").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, 'x')")
                           .arg(guest)));
    QCOMPARE(m_db->value("select format_eingeladen from v_person"), "JA");
    QCOMPARE(m_db->value("select concat_ws(',', FORMAT_eingeladen, FORMAT_versendet, FORMAT_geschenkdanke, "
                         "FORMAT_geantwortet) from v_person_export"),
             "ja,nein,ja,nein");
    QVERIFY(m_db->exec("update person set eingeladen = 0"));
    QCOMPARE(m_db->value("select format_eingeladen from v_person"), "NEIN");
    QCOMPARE(m_db->value("select FORMAT_eingeladen from v_person_export"), "nein");
}

void TestSchema::altIsAgeReachedThisCalendarYear()
{
    const int guest = addGuest("Silvester");
    QVERIFY(m_db->exec(QStringLiteral("update person set geburtsdatum = '1990-12-31' where person_pk = %1")
                           .arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(guest)));
    const int year = m_db->value("select year(curdate())").toInt();
    QCOMPARE(m_db->value("select concat_ws(',', MONAT, TAG, ALT) from v_geburtstagsliste"),
             QStringLiteral("12,31,%1").arg(year - 1990));
    QCOMPARE(m_db->value("select format_gebdat from v_person"), "Monday 31. December. 1990");
}

void TestSchema::deletingGuestCascadesButNotWithGifts()
{
    const int guest = addGuest("Geber");
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 1, '1')")
                           .arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Geber', 'Hans', 1)").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into geschenk (person_fk, was) values (%1, 'Vase')").arg(guest)));

    QString error;
    QVERIFY(!m_db->exec(QStringLiteral("delete from person where person_pk = %1").arg(guest), &error));
    QVERIFY2(error.contains("foreign key constraint fails"), qPrintable(error));
    QCOMPARE(m_db->count("person"), 1);
    QCOMPARE(m_db->count("ordnung") + m_db->count("telefon") + m_db->count("gast"), 3);

    QVERIFY(m_db->exec("delete from geschenk"));
    QVERIFY(m_db->exec(QStringLiteral("delete from person where person_pk = %1").arg(guest)));
    QCOMPARE(m_db->count("ordnung") + m_db->count("telefon") + m_db->count("gast"), 0);
}

void TestSchema::inGastlistAddsGuestOnce()
{
    const int first = addGuest("Erster");
    const int second = addGuest("Zweiter");
    const int polterabend = addEvent("Polterabend");
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Erster', 'Hans', 1)").arg(first)));
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Erster', 'Hans', 1)").arg(first)));
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Erster', 'Hans', %2)").arg(first).arg(polterabend)));
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Zweiter', null, 1)").arg(second)));
    // Once per event, and on the list of every event it is handed over for.
    QCOMPARE(m_db->value("select group_concat(concat(fest_fk, '/', id, '/', name) order by fest_fk, id) from gast"),
             QStringLiteral("1/0/Erster,1/1/Zweiter,%1/0/Erster").arg(polterabend));
}

void TestSchema::ordnungInRejects_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("serverSays");
    QTest::newRow("duplicate") << "Hochzeit" << "Duplicate entry";
    QTest::newRow("unknown event") << "Taufe" << "cannot be null";
    // Only a database of a layout before the names' keys can hold it.
    QTest::newRow("name shared by two events") << "Doppelt" << "more than 1 row";
}

// Two events whose names differ only in their emoji: the hand-over by name
// finds each, in other letters as well.
void TestSchema::ordnungInFindsTheEventOfThatName()
{
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (4, 'Party 🎉'), (5, 'Party 🎂')"));
    const int eins = addGuest("Eins");
    const int zwei = addGuest("Zwei");
    QString error;
    QVERIFY2(m_db->exec(QStringLiteral("call ordnung_in(%1, 'Party 🎂')").arg(eins), &error), qPrintable(error));
    QVERIFY2(m_db->exec(QStringLiteral("call ordnung_in(%1, 'PARTY 🎉')").arg(zwei), &error), qPrintable(error));
    QCOMPARE(m_db->value(QStringLiteral("select group_concat(stimme_fk order by person_fk) from ordnung where "
                                        "person_fk in (%1, %2)").arg(eins).arg(zwei)),
             "5,4");
}

void TestSchema::ordnungInRejects()
{
    QFETCH(QString, event);
    QFETCH(QString, serverSays);
    const int guest = addGuest("Ordnung");
    QVERIFY(makeLayout131(*m_db));
    QVERIFY(m_db->exec("insert into stimme (art_stimme) values ('Doppelt'), ('Doppelt')"));
    QVERIFY(m_db->exec(QStringLiteral("call ordnung_in(%1, 'Hochzeit')").arg(guest)));
    QString error;
    QVERIFY(!m_db->exec(QStringLiteral("call ordnung_in(%1, '%2')").arg(guest).arg(event), &error));
    QVERIFY2(error.contains(serverSays, Qt::CaseInsensitive), qPrintable(error));
    QCOMPARE(m_db->count("ordnung"), 1);
}

void TestSchema::textColumnsTakeAnyCharacter()
{
    const int guest = addGuest(QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("Zoë 🎉"));
    QVERIFY(guest > 0);
    const QString remark = QStringLiteral("Tante Käthe kommt später 🎂");
    QVERIFY(m_db->exec(QStringLiteral("update person set bemerkung = '%1'").arg(remark)));
    QCOMPARE(m_db->value("select bemerkung from person"), remark);
    QCOMPARE(m_db->value("select concat(name, '|', vorname) from v_person"),
             QStringLiteral("Müller-Lüdenscheidt|Zoë 🎉"));
}

namespace {

// Inserts guests named after the connection through in_person_data and
// checks that each returned key names a row of this connection.
class Inserter : public QThread
{
public:
    Inserter(QString dbName, QString tag) : m_dbName(std::move(dbName)), m_tag(std::move(tag)) {}
    QString failure;

protected:
    void run() override
    {
        const QString connection = QStringLiteral("inserter_") + m_tag;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
            db.setHostName(TestServer::host());
            db.setUserName(TestServer::user());
            db.setDatabaseName(m_dbName);
            if (!db.open()) {
                failure = sql_util::errorText(db.lastError());
            } else {
                QSqlQuery q(db);
                for (int i = 0; i < 150 && failure.isEmpty(); ++i) {
                    const QString call = QStringLiteral("CALL in_person_data('S', 1, '%1', 'V', null, 0, 0, 1, '', '', "
                                                        "'', 0, 0, 0, @nr)")
                                             .arg(m_tag);
                    if (!q.exec(call) || !q.exec(QStringLiteral("select @nr")) || !q.next()) {
                        failure = sql_util::errorText(q.lastError());
                        break;
                    }
                    const int key = q.value(0).toInt();
                    q.finish();
                    if (!q.exec(QStringLiteral("select name from person where person_pk = %1").arg(key)) ||
                        !q.next() || q.value(0).toString() != m_tag)
                        failure = QStringLiteral("key %1 is not a row of %2").arg(key).arg(m_tag);
                    q.finish();
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

private:
    QString m_dbName;
    QString m_tag;
};

} // namespace

void TestSchema::inPersonDataGivesEachConnectionItsOwnRow()
{
    Inserter a(m_db->name(), QStringLiteral("A")), b(m_db->name(), QStringLiteral("B"));
    a.start();
    b.start();
    QVERIFY(a.wait(120000) && b.wait(120000));
    QVERIFY2(a.failure.isEmpty(), qPrintable(a.failure));
    QVERIFY2(b.failure.isEmpty(), qPrintable(b.failure));
    QCOMPARE(m_db->count("person"), 300);
}

// Our insert takes its key, then waits at the foreign-key check while another
// user saves a guest with the next key and commits: the highest key is then
// the other user's guest, but the procedure must hand back its own row.
void TestSchema::inPersonDataHandsBackItsRowWhileAnotherUserInserts()
{
    const QString ourConnection = m_db->value("select connection_id()");
    bool called = false;
    const QString failure = TestServer::whileAnotherUserWaits(
        m_db->name(), ourConnection, "select * from ort where ort_pk = 1 for update",
        "insert into person (ort_fk, anrede_fk, name, vorname) values (1, 1, 'Zweit', 'Nutzer')", [&] {
            called = m_db->exec("CALL in_person_data('S', 1, 'Erst', 'V', null, 0, 0, 1, '', '', '', 0, 0, 0, @nr)");
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(called);
    QCOMPARE(m_db->value("select group_concat(name order by person_pk) from person"), "Erst,Zweit");
    QCOMPARE(m_db->value("select @nr"), m_db->value("select person_pk from person where name = 'Erst'"));
}

void TestSchema::everyTableHasAPrimaryKey()
{
    QCOMPARE(tablesWithoutPrimaryKey(*m_db), QString());
    // The added keys are no columns for the program's statements.
    QSqlQuery query(m_db->dm().db_connection());
    QVERIFY(query.exec("select * from rolle limit 1"));
    QCOMPARE(query.record().count(), 2);
    QVERIFY(query.exec("select * from ordnung limit 1"));
    QCOMPARE(query.record().count(), 2);
}

void TestSchema::upgradeGivesEveryTableAPrimaryKey()
{
    QVERIFY(makeLayout121(*m_db));
    QCOMPARE(tablesWithoutPrimaryKey(*m_db), "ordnung,rolle");
    const int guest = addGuest("Muster");
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(guest)));
    QVERIFY(m_db->exec("insert into rolle values ('ANNA', 'LESEN')"));
    // Two hand-overs at once listed one guest twice under the older layout.
    const int other = addGuest("Zweiter");
    QVERIFY(m_db->exec(QStringLiteral("insert into gast (gast_pk, fest_fk, person_fk, id, name) values "
                                      "(7, 1, %1, 0, 'Erste'), (8, 1, %1, 1, 'Kopie'), (9, 1, %2, 2, 'Zweiter'), "
                                      "(10, 1, %1, 3, 'Kopie')")
                           .arg(guest)
                           .arg(other)));

    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.von, "1.2.1.0");
    QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    QCOMPARE(tablesWithoutPrimaryKey(*m_db), QString());
    QCOMPARE(m_db->value("select group_concat(concat(name, '=', recht) order by rolle_pk separator ',') from rolle"),
             "ver_db=" + db_upgrade::aktuelle_version() + ",ver_prog=1.1.0.0,root=ERWEITERT,ANNA=LESEN");
    QCOMPARE(m_db->value("select concat(person_fk, ':', stimme_fk) from ordnung"), QString::number(guest) + ":1");
    // Still one event per guest only once.
    QString error;
    QVERIFY(!m_db->exec(QStringLiteral("insert into ordnung values (%1, 1)").arg(guest), &error));
    QVERIFY2(error.contains("ordnung_unique"), qPrintable(error));
    // The first row of a guest stays, and a hand-over now adds no second one.
    QCOMPARE(m_db->value("select group_concat(concat(gast_pk, ':', name) order by gast_pk) from gast"),
             "7:Erste,9:Zweiter");
    QVERIFY(m_db->exec(QStringLiteral("call in_gastlist(%1, 'Noch einmal', null, 1)").arg(guest)));
    QCOMPARE(m_db->count("gast"), 2);
    QVERIFY(!m_db->exec(QStringLiteral("insert into gast (fest_fk, person_fk, name) values (1, %1, 'x')").arg(guest),
                        &error));
    QVERIFY2(error.contains("gast_fest_person"), qPrintable(error));
}

// The second row of each case after the first: refused by the table's key
// when the names are the same as the editors compare them (around spaces
// and case do not count, an empty name is no name, an empty postal code is
// none), whatever statement writes it.
void TestSchema::masterNamesUniqueAsTheEditorsCompare_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("first"); // values after the key of an insert without a column list; empty: none
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("refused");
    QTest::newRow("event, case and spaces") << "stimme" << "'Taufe'" << "' tAUFE  '" << true;
    QTest::newRow("event, the first row") << "stimme" << "" << "'hochzeit'" << true;
    QTest::newRow("event, another name") << "stimme" << "'Taufe'" << "'Taufe 2'" << false;
    QTest::newRow("events without a name") << "stimme" << "''" << "'   '" << false;
    QTest::newRow("events with null") << "stimme" << "null" << "null" << false;
    QTest::newRow("salutation") << "anrede" << "'Dr.'" << "'dr.'" << true;
    QTest::newRow("number kind") << "nummer" << "'Mobil'" << "' MOBIL'" << true;
    QTest::newRow("place") << "ort" << "'8001', 'Zürich'" << "' 8001', 'zürich '" << true;
    QTest::newRow("place, other postal code") << "ort" << "'8001', 'Zürich'" << "'8002', 'Zürich'" << false;
    QTest::newRow("place without postal code") << "ort" << "null, 'Zürich'" << "' ', 'zürich'" << true;
    QTest::newRow("postal code only") << "ort" << "'8001', null" << "'8001', ''" << true;
    QTest::newRow("places without anything") << "ort" << "null, null" << "'', ' '" << false;
    QTest::newRow("events, other emoji") << "stimme" << "'Party 🎉'" << "'Party 🎂'" << false;
    QTest::newRow("salutation, sharp s") << "anrede" << "'Strauß'" << "'Straus'" << false;
}

void TestSchema::masterNamesUniqueAsTheEditorsCompare()
{
    QFETCH(QString, table);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, refused);
    // The procedures and statements without column lists see the columns as before.
    QSqlQuery query(m_db->dm().db_connection());
    QVERIFY(query.exec(QStringLiteral("select * from %1 limit 1").arg(table)));
    QCOMPARE(query.record().count(), table == QLatin1String("ort") ? 3 : 2);
    if (!first.isEmpty())
        QVERIFY(m_db->exec(QStringLiteral("insert into %1 values (null, %2)").arg(table, first)));
    const int vorher = m_db->count(table);
    QString error;
    QCOMPARE(!m_db->exec(QStringLiteral("insert into %1 values (null, %2)").arg(table, second), &error), refused);
    QCOMPARE(m_db->count(table), vorher + (refused ? 0 : 1));
    if (!refused)
        return;
    QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
    // Renaming another row to the same name is refused as well.
    QVERIFY(m_db->exec(QStringLiteral("insert into %1 values (null, %2)")
                           .arg(table, table == QLatin1String("ort") ? "'1', 'Anders'" : "'Anders'")));
    const QStringList spalten = table == QLatin1String("ort")       ? QStringList{"plz", "ortname"}
                                : table == QLatin1String("stimme") ? QStringList{"art_stimme"}
                                : table == QLatin1String("anrede") ? QStringList{"anrede_name"}
                                                                   : QStringList{"art_nummer"};
    const QStringList werte = spalten.size() == 2 ? second.split(',') : QStringList{second};
    QStringList set;
    for (int i = 0; i < spalten.size(); ++i)
        set << spalten.at(i) + QStringLiteral(" = ") + werte.at(i);
    QVERIFY(!m_db->exec(QStringLiteral("update %1 set %2 where %1_pk = last_insert_id()").arg(table, set.join(',')),
                        &error));
    QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
}

// A database of the earlier layout may hold a name twice: the first row
// keeps it, later ones are renamed (every row stays, with everything that
// refers to it), the upgrade says which, and a second run finds nothing.
void TestSchema::upgradeRenamesNamesThereTwice()
{
    QVERIFY(makeLayout131(*m_db));
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (4, ' hochzeit'), (5, 'Hochzeit (2)'), "
                       "(6, 'HOCHZEIT  '), (7, 'Sommerfest 2027'), (8, 'sommerfest 2027'), (9, ''), (10, '')"));
    QVERIFY(m_db->exec("insert into anrede (anrede_pk, anrede_name) values (5, 'frau')"));
    QVERIFY(m_db->exec("insert into nummer (nummer_pk, art_nummer) values (3, 'Mobil'), (4, 'Tel.')"));
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (4, '3000', 'bern '), (5, null, 'Thun'), "
                       "(6, '', 'thun'), (7, '3001', 'Bern'), (8, null, null), (9, '', '')"));
    const int guest = addGuest("Doppelt");
    QVERIFY(m_db->exec(QStringLiteral("update person set anrede_fk = 5, ort_fk = 4 where person_pk = %1").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into ordnung values (%1, 6)").arg(guest)));
    QVERIFY(m_db->exec(QStringLiteral("insert into telefon (person_fk, nummer_fk, nummer) values (%1, 4, '031')")
                           .arg(guest)));
    const QString before = m_db->value("select concat((select count(*) from stimme), '/', (select count(*) from "
                                       "anrede), '/', (select count(*) from nummer), '/', (select count(*) from ort))");

    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    QCOMPARE(e.hinweise,
             (QStringList{"Fest \"hochzeit\" (Nr. 4) gab es mehrfach und heißt jetzt \"hochzeit (3)\".",
                          "Fest \"HOCHZEIT\" (Nr. 6) gab es mehrfach und heißt jetzt \"HOCHZEIT (4)\".",
                          "Fest \"sommerfest 2027\" (Nr. 8) gab es mehrfach und heißt jetzt \"sommerfest (2)\".",
                          "Anrede \"frau\" (Nr. 5) gab es mehrfach und heißt jetzt \"frau (2)\".",
                          "Nummerart \"Tel.\" (Nr. 4) gab es mehrfach und heißt jetzt \"Tel. (2)\".",
                          "Ort \"3000 bern\" (Nr. 4) gab es mehrfach und heißt jetzt \"3000 bern (2)\".",
                          "Ort \"thun\" (Nr. 6) gab es mehrfach und heißt jetzt \"thun (2)\"."}));
    // Every row is there, and the guest's references are the same rows.
    QCOMPARE(m_db->value("select concat((select count(*) from stimme), '/', (select count(*) from anrede), '/', "
                         "(select count(*) from nummer), '/', (select count(*) from ort))"),
             before);
    QCOMPARE(m_db->value(QStringLiteral("select concat(anrede_fk, '/', ort_fk) from person where person_pk = %1")
                             .arg(guest)),
             "5/4");
    QCOMPARE(m_db->value("select art_stimme from stimme s join ordnung o on o.stimme_fk = s.stimme_pk"),
             "HOCHZEIT (4)");
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme where stimme_pk in (1, 5, 7)"),
             "Hochzeit,Hochzeit (2),Sommerfest 2027");
    QCOMPARE(m_db->value("select concat(ifnull(plz, '-'), ':', ortname) from ort where ort_pk = 5"), "-:Thun");
    // From now on the key refuses the same name.
    QString error;
    QVERIFY(!m_db->exec("insert into stimme (art_stimme) values ('sommerfest 2027 ')", &error));
    QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
    QVERIFY(!m_db->exec("insert into ort (plz, ortname) values (null, 'THUN')", &error));

    // Run once more from the earlier version (a step cut short after its
    // renaming): nothing more to rename, the keys are there once.
    QVERIFY(m_db->exec("update rolle set recht = '1.3.1.0' where name = 'ver_db'"));
    const db_upgrade::Ergebnis again = db_upgrade::ausfuehren();
    QVERIFY2(again.ok, qPrintable(again.fehler));
    QCOMPARE(again.hinweise, QStringList());
    QCOMPARE(m_db->value("select count(*) from information_schema.statistics where table_schema = database() and "
                         "index_name in ('stimme_name_eindeutig', 'anrede_name_eindeutig', 'nummer_name_eindeutig', "
                         "'ort_name_eindeutig') and seq_in_index = 1"),
             "4");
}

// A name at the column's full width with characters outside the first
// plane (two halves in Qt, one character for the server): the renamed name
// keeps whole characters and fills the column as the server counts.
void TestSchema::upgradeCutsNamesAsTheServerCounts()
{
    QVERIFY(makeLayout131(*m_db));
    const QString fest = QStringLiteral("Feste ") + QString::fromUtf8("\xF0\x9F\x8E\x89").repeated(9);
    QCOMPARE(fest.toUcs4().size(), 15);
    QVERIFY(m_db->exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, '%1'), (5, '%1')")
                           .arg(fest)));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    const QString neu = QStringLiteral("Feste ") + QString::fromUtf8("\xF0\x9F\x8E\x89").repeated(5) + " (2)";
    QCOMPARE(m_db->value("select art_stimme from stimme where stimme_pk = 5"), neu);
    QCOMPARE(m_db->value("select char_length(art_stimme) from stimme where stimme_pk = 5"), "15");
    QCOMPARE(m_db->value("select art_stimme from stimme where stimme_pk = 4"), fest);
    QCOMPARE(e.hinweise, QStringList{QStringLiteral("Fest \"%1\" (Nr. 5) gab es mehrfach und heißt jetzt \"%2\".")
                                         .arg(fest, neu)});
}

// Another planner adds a name twice after the renaming, before the key is
// there (here a trigger writes it, as soon as the renaming reaches the
// places): the key's refusal renames that one too, and the step completes.
void TestSchema::upgradeRenamesNamesWrittenMeanwhile()
{
    QVERIFY(makeLayout131(*m_db));
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (4, '3000', 'BERN')"));
    QVERIFY(m_db->exec("create trigger anderer_planer after update on ort for each row "
                       "insert into stimme (stimme_pk, art_stimme) values (7, 'HOCHZEIT')"));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    QCOMPARE(e.hinweise, (QStringList{"Ort \"3000 BERN\" (Nr. 4) gab es mehrfach und heißt jetzt \"3000 BERN (2)\".",
                                      "Fest \"HOCHZEIT\" (Nr. 7) gab es mehrfach und heißt jetzt \"HOCHZEIT (2)\"."}));
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme"), "Hochzeit,HOCHZEIT (2)");
    QCOMPARE(m_db->value("select count(*) from information_schema.statistics where table_schema = database() and "
                         "index_name in ('stimme_name_eindeutig', 'anrede_name_eindeutig', 'nummer_name_eindeutig', "
                         "'ort_name_eindeutig') and seq_in_index = 1"),
             "4");
}

// The server refuses the renaming half-way (after the events, at the
// places): no name is changed, nothing is reported as renamed, the layout
// stays; the next run renames each row once.
void TestSchema::upgradeRefusedHalfWayRenamesNothing()
{
    QVERIFY(makeLayout131(*m_db));
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (4, 'hochzeit')"));
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (4, '3000', 'BERN')"));
    QVERIFY(m_db->exec("create trigger halt before update on ort for each row "
                       "signal sqlstate '45000' set message_text = 'halt'"));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY(!e.ok);
    QCOMPARE(e.nach, QStringLiteral("1.3.1.0"));
    QCOMPARE(e.hinweise, QStringList());
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme"), "Hochzeit,hochzeit");
    QCOMPARE(m_db->value("select recht from rolle where name = 'ver_db'"), "1.3.1.0");
    QVERIFY(m_db->exec("drop trigger halt"));
    const db_upgrade::Ergebnis again = db_upgrade::ausfuehren();
    QVERIFY2(again.ok, qPrintable(again.fehler));
    QCOMPARE(again.hinweise,
             (QStringList{"Fest \"hochzeit\" (Nr. 4) gab es mehrfach und heißt jetzt \"hochzeit (2)\".",
                          "Ort \"3000 BERN\" (Nr. 4) gab es mehrfach und heißt jetzt \"3000 BERN (2)\"."}));
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme"), "Hochzeit,hochzeit (2)");
}

// The editor's early check, the import's lookup and the comparison of two
// typed rows say "the same name" exactly where the table's key refuses the
// second row: each second row is asked first, then written past them.
void TestSchema::earlyCheckAgreesWithTheKey_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("first");  // the name's columns (a place: postal code, name)
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("events, other emoji") << "stimme" << QStringList{"Party 🎉"} << QStringList{"Party 🎂"} << false;
    QTest::newRow("events, same emoji") << "stimme" << QStringList{"Party 🎉"} << QStringList{" party 🎉"} << true;
    QTest::newRow("events, case and spaces") << "stimme" << QStringList{"Polterabend"} << QStringList{" polterABEND "}
                                             << true;
    QTest::newRow("events, umlaut") << "stimme" << QStringList{"Geburtstag"} << QStringList{"Gebürtstag"} << true;
    QTest::newRow("salutations, sharp s") << "anrede" << QStringList{"Strauß"} << QStringList{"Straus"} << false;
    QTest::newRow("salutations, sharp s as ss") << "anrede" << QStringList{"Strauß"} << QStringList{"STRAUSS"}
                                                << true;
    QTest::newRow("number kinds, emoji") << "nummer" << QStringList{"Handy 📱"} << QStringList{"Handy 📞"} << false;
    QTest::newRow("places, sharp s") << "ort" << QStringList{"1000", "Strauß"} << QStringList{"1000", "Straus"}
                                     << false;
    QTest::newRow("places, umlaut") << "ort" << QStringList{"8000", "Zürich"} << QStringList{"8000", "Zurich"}
                                    << true;
    QTest::newRow("places, umlaut, other postal code") << "ort" << QStringList{"8000", "Zürich"}
                                                       << QStringList{"8001", "Zurich"} << false;
    QTest::newRow("places, no postal code") << "ort" << QStringList{"", "Straße"} << QStringList{" ", "strasse"}
                                            << true;
}

void TestSchema::earlyCheckAgreesWithTheKey()
{
    QFETCH(QString, table);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, same);
    const QStringList spalten = table == QLatin1String("ort")       ? QStringList{"plz", "ortname"}
                                : table == QLatin1String("stimme") ? QStringList{"art_stimme"}
                                : table == QLatin1String("anrede") ? QStringList{"anrede_name"}
                                                                   : QStringList{"art_nummer"};
    const auto werte = [&](const QStringList &w) {
        QVariantMap m;
        for (int i = 0; i < spalten.size(); ++i)
            m.insert(spalten.at(i), w.at(i));
        return m;
    };
    const auto einfuegen = [&](const QStringList &w, QString *error) {
        QSqlQuery query(m_db->dm().db_connection());
        query.prepare(QStringLiteral("insert into %1 (%2) values (?%3)")
                          .arg(table, spalten.join(','), spalten.size() == 2 ? QStringLiteral(", ?") : QString()));
        for (const QString &v : w)
            query.addBindValue(v);
        const bool ok = query.exec();
        *error = query.lastError().text();
        return ok;
    };
    QString error;
    QVERIFY2(einfuegen(first, &error), qPrintable(error));
    const QVariant key = m_db->value(QStringLiteral("select last_insert_id()"));
    QCOMPARE(!stamm_regeln::duplikat(table, QVariant(), werte(second)).isEmpty(), same);
    QCOMPARE(stamm_regeln::vorhanden(table, werte(second)).toString(), same ? key.toString() : QString());
    QCOMPARE(stamm_regeln::gleich(table, werte(first), werte(second)), same);
    const int vorher = m_db->count(table);
    QCOMPARE(!einfuegen(second, &error), same);
    QCOMPARE(m_db->count(table), vorher + (same ? 0 : 1));
    if (same)
        QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
    else // The second row's own name is not a duplicate of itself.
        QCOMPARE(stamm_regeln::duplikat(table, m_db->value(QStringLiteral("select last_insert_id()")),
                                        werte(second)),
                 QString());
}

// Names the tables' collation took as one but the keys' collation keeps
// apart are not renamed by the upgrade from the layout before the keys;
// names it takes as one ("Straße" and "Strasse") are.
void TestSchema::upgradeKeepsNamesTheTablesCollationTookAsOne()
{
    QVERIFY(makeLayout131(*m_db));
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (4, 'Party 🎉'), (5, 'Party 🎂'), "
                       "(6, 'Party 🥂')"));
    QVERIFY(m_db->exec("insert into anrede (anrede_pk, anrede_name) values (5, 'Strauß'), (6, 'Straus'), "
                       "(7, 'Strasse'), (8, 'Straße')"));
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (4, '1000', 'Strauß'), (5, '1000', 'Straus')"));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    QCOMPARE(e.hinweise,
             QStringList{"Anrede \"Straße\" (Nr. 8) gab es mehrfach und heißt jetzt \"Straße (2)\"."});
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme where stimme_pk > 3"),
             "Party 🎉,Party 🎂,Party 🥂");
    QCOMPARE(m_db->value("select group_concat(ortname order by ort_pk) from ort where ort_pk > 3"), "Strauß,Straus");
    // The keys compare so from now on.
    QVERIFY(m_db->exec("insert into stimme (art_stimme) values ('Party 🎈')"));
    QString error;
    QVERIFY(!m_db->exec("insert into stimme (art_stimme) values ('party 🎂')", &error));
    QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
    QCOMPARE(m_db->value("select group_concat(distinct collation_name) from information_schema.columns where "
                         "table_schema = database() and column_name like '%eindeutig'"),
             stamm_regeln::namensvergleich());
}

// A database of the layout whose keys compare in the tables' collation:
// the step gives them the keys' collation, renames the names that one
// takes as one, and leaves names the earlier step renamed as they are.
void TestSchema::upgradeChangesTheKeysCollation()
{
    QVERIFY(makeLayout132(*m_db));
    QCOMPARE(m_db->value("select group_concat(distinct collation_name) from information_schema.columns where "
                         "table_schema = database() and column_name like '%eindeutig'"),
             "utf8mb4_general_ci");
    QVERIFY(m_db->exec("insert into stimme (stimme_pk, art_stimme) values (4, 'Party 🎉'), (5, 'Party (2)')"));
    QVERIFY(m_db->exec("insert into ort (ort_pk, plz, ortname) values (4, '1000', 'Strasse'), (5, '1000', 'Straße')"));
    QString error;
    QVERIFY(!m_db->exec("insert into stimme (art_stimme) values ('Party 🎂')", &error));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.von, QStringLiteral("1.3.2.0"));
    QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    QCOMPARE(e.hinweise,
             QStringList{"Ort \"1000 Straße\" (Nr. 5) gab es mehrfach und heißt jetzt \"1000 Straße (2)\"."});
    QCOMPARE(m_db->value("select group_concat(distinct collation_name) from information_schema.columns where "
                         "table_schema = database() and column_name like '%eindeutig'"),
             stamm_regeln::namensvergleich());
    QCOMPARE(m_db->value("select group_concat(art_stimme order by stimme_pk) from stimme where stimme_pk > 3"),
             "Party 🎉,Party (2)");
    QVERIFY2(m_db->exec("insert into stimme (art_stimme) values ('Party 🎂')", &error), qPrintable(error));
    // The hand-over to an event by its name finds that event, not both.
    const int guest = addGuest("Feiernd");
    QVERIFY2(m_db->exec(QStringLiteral("call ordnung_in(%1, 'Party 🎂')").arg(guest), &error), qPrintable(error));
    QCOMPARE(m_db->value(QStringLiteral("select s.art_stimme from ordnung o join stimme s on s.stimme_pk = "
                                        "o.stimme_fk where o.person_fk = %1").arg(guest)),
             "Party 🎂");
    QVERIFY(!m_db->exec("insert into ort (plz, ortname) values ('1000', 'strasse ')", &error));
    QVERIFY2(error.contains("Duplicate entry"), qPrintable(error));
    QCOMPARE(m_db->value("select count(*) from information_schema.statistics where table_schema = database() and "
                         "index_name in ('stimme_name_eindeutig', 'anrede_name_eindeutig', 'nummer_name_eindeutig', "
                         "'ort_name_eindeutig') and seq_in_index = 1"),
             "4");
    // Once more (a step cut short): nothing to rename, the same keys.
    QVERIFY(m_db->exec("update rolle set recht = '1.3.2.0' where name = 'ver_db'"));
    const db_upgrade::Ergebnis again = db_upgrade::ausfuehren();
    QVERIFY2(again.ok, qPrintable(again.fehler));
    QCOMPARE(again.hinweise, QStringList());
    QCOMPARE(m_db->value("select group_concat(distinct collation_name) from information_schema.columns where "
                         "table_schema = database() and column_name like '%eindeutig'"),
             stamm_regeln::namensvergleich());
}

void TestSchema::procedureParametersAreTheColumns_data()
{
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("new database") << false;
    QTest::newRow("upgraded from 1.2.1.0") << true;
}

// A procedure's text parameter takes what its column takes: a first name the
// import stores (50) is one the card can make a guest with.
void TestSchema::procedureParametersAreTheColumns()
{
    QFETCH(bool, upgraded);
    if (upgraded) {
        // in_person_data as 1.2.1.0 had it: first names of 30 characters.
        QString alt = m_db->value("select routine_definition from information_schema.routines where routine_schema = "
                                  "database() and routine_name = 'in_person_data'");
        QVERIFY(!alt.isEmpty());
        QVERIFY(m_db->exec("drop procedure in_person_data"));
        QVERIFY(m_db->exec(
            "create procedure in_person_data(IN STR varchar(100) CHARACTER SET utf8mb4, IN w_ORT INTEGER, "
            "IN N_NAME VARCHAR(50) CHARACTER SET utf8mb4, IN V_NAME VARCHAR(30) CHARACTER SET utf8mb4, "
            "IN GEB_DAT DATE, IN IN_JAHR SMALLINT, IN EHREN BOOLEAN, IN ANREDE INTEGER, "
            "IN HAUS VARCHAR(10) CHARACTER SET utf8mb4, IN GEWOB VARCHAR(50) CHARACTER SET utf8mb4, "
            "IN ADR_ZUSATZ VARCHAR(50) CHARACTER SET utf8mb4, IN GESCHENK BOOLEAN, IN DANKE BOOLEAN, "
            "IN antwort boolean, INOUT person_Nr integer) " + alt));
        QVERIFY(m_db->exec("update rolle set recht = '1.2.1.0' where name = 'ver_db'"));
        QCOMPARE(m_db->value("select character_maximum_length from information_schema.parameters where "
                             "specific_schema = database() and specific_name = 'in_person_data' and "
                             "parameter_name = 'V_NAME'"),
                 "30");
        const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
        QVERIFY2(e.ok, qPrintable(e.fehler));
        QCOMPARE(e.nach, db_upgrade::aktuelle_version());
    }
    const struct
    {
        const char *prozedur, *parameter, *tabelle, *spalte;
    } paare[] = {
        {"in_person_data", "STR", "person", "strasse"},    {"in_person_data", "N_NAME", "person", "name"},
        {"in_person_data", "V_NAME", "person", "vorname"}, {"in_person_data", "HAUS", "person", "haus_nr"},
        {"in_person_data", "GEWOB", "person", "geworben"}, {"in_person_data", "ADR_ZUSATZ", "person", "adr_zusatz"},
        {"in_gastlist", "str_name", "gast", "name"},       {"in_gastlist", "str_vorname", "gast", "vorname"},
        {"ordnung_in", "kat", "stimme", "art_stimme"},
    };
    for (const auto &p : paare) {
        const QString laenge =
            m_db->value(QStringLiteral("select character_maximum_length from information_schema.parameters where "
                                       "specific_schema = database() and specific_name = '%1' and parameter_name = '%2'")
                            .arg(QLatin1String(p.prozedur), QLatin1String(p.parameter)));
        QVERIFY2(laenge == QString::number(feldregeln::laenge(p.tabelle, p.spalte)),
                 qPrintable(QStringLiteral("%1.%2: %3").arg(QLatin1String(p.prozedur), QLatin1String(p.parameter),
                                                           laenge)));
    }
    // And a new guest with such a first name is made by the procedure.
    QVERIFY(m_db->exec(QStringLiteral("call in_person_data('Weg', 1, 'Neu', '%1', null, 0, 0, 1, '1', "
                                      "'', '', 0, 0, 0, @nr)")
                           .arg(QString(50, QChar(u'é')))));
    QCOMPARE(m_db->value("select char_length(vorname) from person where name = 'Neu'"), "50");
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
