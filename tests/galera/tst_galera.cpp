#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "db/main_dm.h"
#include "db/sicherung.h"
#include "data/db_access.h"
#include "lost_answer.h"
#include "fake_messages.h"
#include "galera_cluster.h"
#include "../data/guest_fixture.h"
#include "old_layout.h"
#include "output/export_daten.h"
#include "output/id_liste.h"
#include "temp_file.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <atomic>
#include <optional>
#include <thread>

// Gastwerk on a three-node Galera cluster of the test's own, started once
// for the program: the nodes as a cluster operator finds them (every node
// hands out its own keys with a step of three), and the program's writes
// from several nodes at once.
class TestGalera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void nodesStepTheirKeys();
    void createDbOnNode2();
    void handOverFromTwoNodesAtOnce();
    void readOnNode2SeesWriteOnNode1();
    void restoreWhileAnotherSessionHoldsALock();
    void nodeThatLeftTheClusterIsALostServer();
    void lostCommitKillsNobodyOnAnotherNode();
    // Last: ends node 1 for good.
    void node1KilledDuringAnImport();

private:
    GaleraCluster m_cluster;
    std::unique_ptr<OnSocket> m_node1;
};

void TestGalera::initTestCase()
{
    const QString error = m_cluster.start(QStringLiteral(GASTWERK_SOURCE_DIR));
    if (m_cluster.skipped())
        QSKIP(qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("cluster up in %lld ms", static_cast<long long>(m_cluster.startMs()));
    m_node1 = std::make_unique<OnSocket>(m_cluster.socket(1));
    // What cluster operators set: tables without a primary key are refused.
    for (int n = 1; n <= 3; ++n) {
        OnSocket node(m_cluster.socket(n));
        QVERIFY(TestServer::adminExec(QStringLiteral("set global innodb_force_primary_key = on")));
    }
}

void TestGalera::cleanupTestCase()
{
    m_node1.reset();
    m_cluster.stop();
}

void TestGalera::nodesStepTheirKeys()
{
    QSet<int> offsets;
    for (int n = 1; n <= 3; ++n) {
        OnSocket node(m_cluster.socket(n));
        QCOMPARE(TestServer::adminValue(QStringLiteral("select variable_value from information_schema.global_status where variable_name = 'wsrep_cluster_size'")).toInt(), 3);
        QCOMPARE(TestServer::adminValue(QStringLiteral("select @@wsrep_auto_increment_control")).toInt(), 1);
        QCOMPARE(TestServer::adminValue(QStringLiteral("select @@auto_increment_increment")).toInt(), 3);
        offsets << TestServer::adminValue(QStringLiteral("select @@auto_increment_offset")).toInt();
    }
    QCOMPARE(offsets, (QSet<int>{1, 2, 3}));
}

// On node 2 keys run 2, 5, 8, …: the first rows still have key 1, which the
// lists and exports take when nothing is chosen.
void TestGalera::createDbOnNode2()
{
    FakeMessages messages;
    // The cluster gives the offsets by its members' order, not by their
    // start: the node whose keys run 2, 5, 8 is looked up.
    int zweiter = 0;
    for (int n = 1; n <= 3 && !zweiter; ++n) {
        OnSocket probe(m_cluster.socket(n));
        if (TestServer::adminValue(QStringLiteral("select @@auto_increment_offset")).toInt() == 2)
            zweiter = n;
    }
    QVERIFY(zweiter > 0);
    OnSocket node(m_cluster.socket(zweiter));
    TestDatabase db;
    REQUIRE_DB(db);
    QCOMPARE(tablesWithoutPrimaryKey(db), QString());
    QCOMPARE(db.value("select group_concat(stimme_pk) from stimme"), "1");
    QCOMPARE(db.value("select group_concat(anrede_pk order by anrede_pk) from anrede"), "1,2");
    QCOMPARE(db.value("select group_concat(nummer_pk) from nummer"), "1");
    QCOMPARE(db.value("select group_concat(ort_pk) from ort"), "1");

    const int guest = insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    const int second = insertGuest(db, QStringLiteral("Meier"), QStringLiteral("Zoë"), 1, 2);
    QCOMPARE(guest % 3, 2);
    QCOMPARE(second - guest, 3);
    for (int p : {guest, second}) {
        QVERIFY(execBound(db, "insert into ordnung (person_fk, stimme_fk) values (?, 1)", {p}));
        QVERIFY(execBound(db, "insert into telefon (person_fk, nummer_fk, nummer) values (?, 1, '031 123')", {p}));
    }

    db_pipe pipe;
    QVERIFY2(pipe.server_name().endsWith(QStringLiteral(" (node%1)").arg(zweiter)), qPrintable(pipe.server_name()));
    ExportListen rows;
    QCOMPARE(pipe.export_person(IdListe(), IdListe(), rows), 0);
    QCOMPARE(rows.name, (QStringList{"Meier", "Müller"}));
    QCOMPARE(rows.stimme, (QStringList{"Hochzeit", "Hochzeit"}));
    QVERIFY(messages.boxes().isEmpty());
}

namespace {

// Runs work on a connection of its own to the node's socket, in database
// dbName; the server's error text, or empty.
QString onNode(const QString &socket, const QString &dbName, const std::function<QString(QSqlQuery &)> &work)
{
    const QString name = QStringLiteral("node_") + QUuid::createUuid().toString(QUuid::Id128);
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(TestServer::user());
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        db.setDatabaseName(dbName);
        if (db.open()) {
            QSqlQuery query(db);
            result = work(query);
        } else {
            result = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// A read that sees every write the cluster committed before it.
QString syncedValue(const QString &socket, const QString &dbName, const QString &sql)
{
    QString value;
    const QString error = onNode(socket, dbName, [&](QSqlQuery &q) {
        if (!q.exec(QStringLiteral("set session wsrep_sync_wait = 1")) || !q.exec(sql) || !q.next())
            return q.lastError().text();
        value = q.value(0).toString();
        return QString();
    });
    return error.isEmpty() ? value : QStringLiteral("<") + error + QLatin1Char('>');
}

} // namespace

// The same guests handed over to the seating program on node 1 and node 2 at
// the same moment: each guest is on the event's list once.
void TestGalera::handOverFromTwoNodesAtOnce()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const int guests = 300;
    QVERIFY(db.exec(QStringLiteral("insert into person (ort_fk, anrede_fk, name, vorname) "
                                   "select 1, 1, concat('Gast ', seq), 'Hans' from seq_1_to_%1")
                        .arg(guests)));
    QVERIFY(db.exec("insert into ordnung (person_fk, stimme_fk) select person_pk, 1 from person"));
    const QStringList keys = syncedValue(m_cluster.socket(2), db.name(),
                                         "select group_concat(person_pk order by person_pk) from person")
                                 .split(',');
    QCOMPARE(keys.size(), guests);

    std::atomic<int> ready{0};
    std::atomic<int> retried{0};
    const auto handOver = [&](int node) {
        return onNode(m_cluster.socket(node), db.name(), [&](QSqlQuery &q) {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            for (const QString &key : keys) {
                // As the program does: a hand-over the other node won at
                // the same moment is refused as a deadlock and run again.
                for (int attempt = 1;; ++attempt) {
                    if (q.exec(QStringLiteral("call in_gastlist(%1, 'Gast', 'Hans', 1)").arg(key)))
                        break;
                    if (q.lastError().nativeErrorCode() != QLatin1String("1213") || attempt == 3)
                        return q.lastError().text();
                    ++retried;
                }
            }
            return QString();
        });
    };
    QString first, second;
    std::thread a([&] { first = handOver(1); });
    std::thread b([&] { second = handOver(2); });
    a.join();
    b.join();
    QVERIFY2(first.isEmpty(), qPrintable(first));
    QVERIFY2(second.isEmpty(), qPrintable(second));
    qInfo("hand-overs run again after a conflict: %d", retried.load());
    for (int n : {1, 2, 3}) {
        QCOMPARE(syncedValue(m_cluster.socket(n), db.name(), "select count(*) from gast"), QString::number(guests));
        QCOMPARE(syncedValue(m_cluster.socket(n), db.name(), "select count(distinct person_fk) from gast"),
                 QString::number(guests));
    }
}

// A planner reading on node 2 right after an import on node 1 sees all of it.
void TestGalera::readOnNode2SeesWriteOnNode1()
{
    {
        TestDatabase made;
        REQUIRE_DB(made);
        QVERIFY(made.exec("create table probe (n int primary key)"));
        OnSocket node(m_cluster.socket(2));
        TestDatabase reader;
        REQUIRE_DB(reader);
        QCOMPARE(reader.value("select @@session.wsrep_sync_wait"), "1");
        for (int round = 0; round < 20; ++round) {
            const QString error = onNode(m_cluster.socket(1), made.name(), [&](QSqlQuery &q) {
                const bool ok = q.exec(QStringLiteral("insert into probe select seq from seq_%1_to_%2")
                                           .arg(round * 1000 + 1)
                                           .arg(round * 1000 + 1000));
                return ok ? QString() : q.lastError().text();
            });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(reader.value(QStringLiteral("select count(*) from `%1`.probe").arg(made.name())),
                     QString::number((round + 1) * 1000));
        }
    }
}

// A restore whose target another session holds with LOCK TABLES would wait
// for it with a schema change that nothing stops, and the whole cluster
// would stand still behind it: it is refused, the target stays as it was and
// every node takes writes.
void TestGalera::restoreWhileAnotherSessionHoldsALock()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(insertGuest(source, QStringLiteral("Aus der Sicherung"), QStringLiteral("Anna")) > 0);
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(insertGuest(target, QStringLiteral("Nur im Ziel"), QStringLiteral("Max")) > 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sicherung.sql"));
    DbSettings settings;
    settings.user = TestServer::user();
    QString error;
    QVERIFY2(sicherung::sichern(settings, source.name(), file, &error), qPrintable(error));

    const QString lockName = QStringLiteral("lock_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), lockName);
        lock.setHostName(QStringLiteral("localhost"));
        lock.setUserName(TestServer::user());
        lock.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_cluster.socket(1));
        lock.setDatabaseName(target.name());
        QVERIFY(lock.open());
        QSqlQuery held(lock);
        QVERIFY2(held.exec(QStringLiteral("LOCK TABLES person READ")), qPrintable(held.lastError().text()));

        QElapsedTimer clock;
        clock.start();
        error.clear();
        QVERIFY(!sicherung::wiederherstellen(settings, target.name(), file, &error));
        const qint64 took = clock.elapsed();
        qInfo("restore refused after %lld ms", static_cast<long long>(took));
        QVERIFY2(took < 30000, qPrintable(QString::number(took)));
        QVERIFY2(error.contains(QStringLiteral("wird gerade von einer anderen Sitzung benutzt")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("ist unverändert")), qPrintable(error));
        // Still held, and the cluster still takes writes on every node.
        for (int n : {1, 2, 3}) {
            const QString written = onNode(m_cluster.socket(n), source.name(), [&](QSqlQuery &q) {
                return q.exec(QStringLiteral("insert into anrede (anrede_name) values ('Knoten %1')").arg(n))
                           ? QString()
                           : q.lastError().text();
            });
            QVERIFY2(written.isEmpty(), qPrintable(written));
        }
        QVERIFY(held.exec(QStringLiteral("UNLOCK TABLES")));
        lock.close();
    }
    QSqlDatabase::removeDatabase(lockName);
    QCOMPARE(syncedValue(m_cluster.socket(2), target.name(), "select group_concat(name) from person"), "Nur im Ziel");
    QCOMPARE(syncedValue(m_cluster.socket(3), source.name(), "select count(*) from anrede"), "5");
}

// A node cut off from the others answers every statement with 1047: the
// program takes it as a lost server, says so in German and connects anew.
void TestGalera::nodeThatLeftTheClusterIsALostServer()
{
    FakeMessages messages;
    OnSocket node(m_cluster.socket(3));
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QCOMPARE(pipe.get_db_ver(), db_upgrade::aktuelle_version());
    QVERIFY(TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=1'"));
    const auto ready = [] {
        return TestServer::adminValue(
            "select variable_value from information_schema.global_status where variable_name = 'wsrep_ready'");
    };
    const bool left = TestServer::waitFor([&] { return ready() == QLatin1String("OFF"); });
    QString rejoinError;
    const auto rejoin = qScopeGuard([&] {
        TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=0'", &rejoinError);
    });
    QVERIFY(left);

    QCOMPARE(pipe.get_db_ver(), "?.?.?.?");
    QCOMPARE(messages.errors().size(), 1);
    QVERIFY2(messages.errors().first().contains("Der Datenbankserver ist vom Cluster getrennt"),
             qPrintable(messages.errors().first()));
    QVERIFY(db.dm().take_connection_lost());

    // With all nodes in the server list, the left one first, a new session
    // goes to the next node that belongs to the cluster.
    const QString hosts = QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(m_cluster.port(3)).arg(m_cluster.port(1));
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), hosts), 0);
    // Named by its entry in the list, the one that took the session.
    QCOMPARE(pipe.server_name(), QStringLiteral("127.0.0.1:%1 (node1)").arg(m_cluster.port(1)));
    QCOMPARE(pipe.get_db_ver(), db_upgrade::aktuelle_version());
    QCOMPARE(messages.errors().size(), 1);
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), QStringLiteral("localhost")), 0);
    db.dm().set_connection_lost();

    // Back in the cluster, the next step runs on a new connection.
    TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=0'", &rejoinError);
    QVERIFY2(rejoinError.isEmpty(), qPrintable(rejoinError));
    QVERIFY(TestServer::waitFor([&] { return ready() == QLatin1String("ON"); }));
    messages.clear();
    QCOMPARE(pipe.get_db_ver(), db_upgrade::aktuelle_version());
    QVERIFY(messages.boxes().isEmpty());
}

// A COMMIT of node 1 loses its answer, and the connection opened anew lands
// on node 2 (as with a host list), where a session of the same user has the
// old connection's thread id: that session is neither waited for nor killed.
void TestGalera::lostCommitKillsNobodyOnAnotherNode()
{
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("create table probe (n int primary key)"));
    // Node 1's thread ids first go past node 2's, so that node 2 can reach ours.
    const auto idOn = [](const QString &socket) {
        QString id;
        onNode(socket, QString(), [&](QSqlQuery &q) {
            if (q.exec(QStringLiteral("select connection_id()")) && q.next())
                id = q.value(0).toString();
            return QString();
        });
        return id.toLongLong();
    };
    const qint64 node2 = idOn(m_cluster.socket(2));
    QVERIFY(node2 > 0);
    while (idOn(m_cluster.socket(1)) <= node2 + 2) {
    }
    QSqlDatabase con = db.dm().db_connection();
    const LostCommitAnswer lost(con);
    QVERIFY(lost.armed());
    const qint64 ours = db.value("select connection_id()").toLongLong();
    QVERIFY(ours > node2);

    const QString victimName = QStringLiteral("victim_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase victim = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), victimName);
        victim.setHostName(QStringLiteral("localhost"));
        victim.setUserName(TestServer::user());
        victim.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_cluster.socket(2));
        qint64 id = 0;
        while (id < ours) {
            victim.close();
            QVERIFY(victim.open());
            QSqlQuery q(victim);
            QVERIFY(q.exec(QStringLiteral("select connection_id()")) && q.next());
            id = q.value(0).toLongLong();
        }
        if (id != ours)
            QSKIP("another client took node 2's thread id meanwhile");

        {
            db_access::Transaction transaction;
            db_access::run(QStringLiteral("insert into probe values (1)"));
            // The connection opened after the lost answer goes to node 2.
            con.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_cluster.socket(2));
            bool unknown = false;
            try {
                transaction.commit();
            } catch (const DbError &e) {
                unknown = e.outcomeUnknown();
            }
            QVERIFY(unknown);
            QVERIFY(lost.fired());
        }
        QSqlQuery alive(victim);
        QVERIFY2(alive.exec(QStringLiteral("select 1")), qPrintable(alive.lastError().text()));
        victim.close();
    }
    QSqlDatabase::removeDatabase(victimName);
    con.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_cluster.socket(1));
}

// gastwerk-cli with all three nodes in --server: node 1 dies while the
// import's guests are in its open transaction. Nothing of the file reaches
// the cluster; run again, the import goes to node 2, the first that answers,
// and writes every guest once.
void TestGalera::node1KilledDuringAnImport()
{
    std::optional<OnSocket> afterwards;
    TestDatabase db;
    REQUIRE_DB(db);
    const QString hosts = QStringLiteral("127.0.0.1:%1,127.0.0.1:%2,127.0.0.1:%3")
                              .arg(m_cluster.port(1))
                              .arg(m_cluster.port(2))
                              .arg(m_cluster.port(3));
    QTemporaryDir dir;
    QByteArray gross("Name;Vorname;Strasse;PLZ;Ort;Handy\n");
    const int guests = 2000;
    for (int i = 0; i < guests; ++i)
        gross += QStringLiteral("Gast%1;Vera;Weg %1;4000;Basel;079 %1\n").arg(i).toUtf8();
    const QString datei = writeTempFile(dir, "gross.csv", gross);
    // One number waits for a lock this test holds on node 1 until the kill.
    const QString haltName = QStringLiteral("halt_") + db.name();
    QVERIFY(db.exec(QStringLiteral("create trigger langsam before insert on telefon for each row "
                                   "if new.nummer = '079 1500' then do get_lock('%1', 600); end if")
                        .arg(haltName)));
    const QStringList args{"--user", "root", "--server", hosts, "import", datei, "--fest", "Hochzeit",
                           "--neu-anlegen", "--db", db.name()};
    const QString halterName = QStringLiteral("halter");
    {
        QSqlDatabase halter = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), halterName);
        halter.setHostName(QStringLiteral("localhost"));
        halter.setUserName(TestServer::user());
        halter.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_cluster.socket(1));
        QVERIFY(halter.open());
        QSqlQuery q(halter);
        QVERIFY(q.exec(QStringLiteral("select get_lock('%1', 0)").arg(haltName)) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);

        QProcess cli;
        cli.start(QStringLiteral(GASTWERK_CLI), args);
        QVERIFY(cli.waitForStarted());
        const QString wartet = QStringLiteral("select p.id from information_schema.processlist p where p.db = '%1'"
                                              " and p.state = 'User lock'")
                                   .arg(db.name());
        QString id;
        QVERIFY2(TestServer::waitFor([&] { return !(id = TestServer::adminValue(wartet)).isEmpty(); }),
                 "the import never reached the held number");
        QVERIFY(m_cluster.kill(1));
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() != 0, cli.readAllStandardOutput().constData());
        halter.close();
    }
    QSqlDatabase::removeDatabase(halterName);
    afterwards.emplace(m_cluster.socket(2));
    QCOMPARE(syncedValue(m_cluster.socket(2), db.name(), "select count(*) from person"), "0");

    QProcess again;
    again.start(QStringLiteral(GASTWERK_CLI), args);
    QVERIFY(again.waitForFinished(120000));
    QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
    for (int n : {2, 3}) {
        QCOMPARE(syncedValue(m_cluster.socket(n), db.name(), "select count(*) from person"), QString::number(guests));
        QCOMPARE(syncedValue(m_cluster.socket(n), db.name(), "select count(distinct name) from person"),
                 QString::number(guests));
    }
}

QTEST_MAIN(TestGalera)
#include "tst_galera.moc"
