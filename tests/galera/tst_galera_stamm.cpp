#include "../data/guest_fixture.h"
#include "app/f_main.h"
#include "data/db_upgrade.h"
#include "data/stamm_regeln.h"
#include "fake_messages.h"
#include "galera_cluster.h"
#include "masterdata/masterdata_commands.h"
#include "masterdata/stamm_dlg.h"
#include "old_layout.h"
#include "temp_file.h"
#include "test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <future>
#include <optional>
#include <thread>

// Master data written on two nodes of a three-node Galera cluster at the
// same moment: no lock of one node reaches the other, the unique keys of
// the names decide there, and the planner who lost is told in German.
class TestGaleraStamm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void placeFromTwoNodesAtOnce();
    void editorLosesToAnotherNode();
    void upgradeWithNamesThereTwice();
    void upgradeChangesTheKeysCollationOnEveryNode();

private:
    void startCli(QProcess &cli, int node, const QStringList &args) const;

    GaleraCluster m_cluster;
    std::unique_ptr<OnSocket> m_node1;
};

namespace {

// A connection of the test's own to a node, outside the code under test.
class NodeSession
{
public:
    NodeSession(const QString &socket, const QString &dbName)
        : m_name(QStringLiteral("gate_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(TestServer::user());
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        db.setDatabaseName(dbName);
        m_ok = db.open();
        if (m_ok)
            m_ok = exec(QStringLiteral("set session wsrep_sync_wait = 1"));
    }
    ~NodeSession() { QSqlDatabase::removeDatabase(m_name); }
    NodeSession(const NodeSession &) = delete;
    NodeSession &operator=(const NodeSession &) = delete;

    bool ok() const { return m_ok; }
    bool exec(const QString &sql, QString *value = nullptr)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        if (value)
            *value = q.next() ? q.value(0).toString() : QString();
        return true;
    }
    QString value(const QString &sql)
    {
        QString v;
        return exec(sql, &v) ? v : QStringLiteral("<error>");
    }

private:
    QString m_name;
    bool m_ok = false;
};

// How many sessions of the database wait at the gate on this node: its
// process list, as it is now.
int atTheGate(NodeSession &node, const QString &dbName)
{
    return node.value(QStringLiteral("select count(*) from information_schema.processlist where db = '%1' and "
                                     "state = 'User lock'")
                          .arg(dbName))
        .toInt();
}

QString duplikat(const QString &ort)
{
    return QStringLiteral("Der Ort \"%1\" gibt es schon; jeder Name darf nur einmal vorkommen.").arg(ort);
}

} // namespace

void TestGaleraStamm::initTestCase()
{
    const QString error = m_cluster.start(QStringLiteral(GASTWERK_SOURCE_DIR));
    if (m_cluster.skipped())
        QSKIP(qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("cluster up in %lld ms", static_cast<long long>(m_cluster.startMs()));
    m_node1 = std::make_unique<OnSocket>(m_cluster.socket(1));
    for (int n = 1; n <= 3; ++n) {
        OnSocket node(m_cluster.socket(n));
        QVERIFY(TestServer::adminExec(QStringLiteral("set global innodb_force_primary_key = on")));
    }
}

void TestGaleraStamm::cleanupTestCase()
{
    m_node1.reset();
    m_cluster.stop();
}

// gastwerk-cli on the node's socket, as the test's own connections reach it.
void TestGaleraStamm::startCli(QProcess &cli, int node, const QStringList &args) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_UNIX_PORT"), m_cluster.socket(node));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(GASTWERK_CLI), QStringList{"--user", "root", "--server", "localhost"} + args);
}

// Thirty times one new place, created by an import on node 1 and by an
// import on node 2 at the same moment: both found the place missing and
// passed every check of their own; a gate (a trigger waiting for a lock
// the test holds on each node) holds both at their insert until both are
// there, then lets them go together. Each time the place is there once on
// every node, one import wrote its guest and the other was refused in
// German and wrote nothing.
void TestGaleraStamm::placeFromTwoNodesAtOnce()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString tor = QStringLiteral("tor_") + db.name();
    QVERIFY(db.exec(QStringLiteral("create trigger tor before insert on ort for each row "
                                   "if get_lock('%1', 120) then do release_lock('%1'); end if")
                        .arg(tor)));
    NodeSession gate1(m_cluster.socket(1), db.name());
    NodeSession gate2(m_cluster.socket(2), db.name());
    QVERIFY(gate1.ok() && gate2.ok());
    // The trigger is on every node before an import starts.
    QCOMPARE(gate2.value(QStringLiteral("select count(*) from information_schema.triggers where "
                                        "trigger_schema = database()")),
             "1");
    const QString places = gate1.value("select count(*) from ort");
    QTemporaryDir dir;
    const int rounds = 30;
    int refusedAtOnce = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString ort = QStringLiteral("Runde %1").arg(round);
        const QString plz = QString::number(9000 + round);
        QStringList files;
        for (int n : {1, 2})
            files << writeTempFile(dir, QStringLiteral("r%1_%2.csv").arg(round).arg(n),
                                   QStringLiteral("Name;Vorname;PLZ;Ort\nKnoten%1;Runde %2;%3;%4\n")
                                       .arg(n)
                                       .arg(round)
                                       .arg(plz, ort)
                                       .toUtf8());
        QVERIFY(gate1.value(QStringLiteral("select get_lock('%1', 0)").arg(tor)) == "1");
        QVERIFY(gate2.value(QStringLiteral("select get_lock('%1', 0)").arg(tor)) == "1");
        QProcess imports[2];
        for (int i = 0; i < 2; ++i) {
            startCli(imports[i], i + 1,
                     {"import", files.at(i), "--fest", "Hochzeit", "--neu-anlegen", "--db", db.name()});
            QVERIFY(imports[i].waitForStarted());
        }
        const bool beide = TestServer::waitFor([&] {
            return atTheGate(gate1, db.name()) == 1 && atTheGate(gate2, db.name()) == 1;
        });
        if (!beide)
            for (QProcess &p : imports) {
                p.waitForFinished(1000);
                qWarning("%s", p.readAllStandardError().constData());
            }
        QVERIFY2(beide, "the two imports never both reached the insert of the place");
        QVERIFY(gate1.exec(QStringLiteral("do release_lock('%1')").arg(tor)));
        QVERIFY(gate2.exec(QStringLiteral("do release_lock('%1')").arg(tor)));
        QStringList errors;
        int written = 0;
        for (QProcess &p : imports) {
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            const QString err = QString::fromUtf8(p.readAllStandardError());
            if (p.exitCode() == 0)
                ++written;
            else
                errors << err;
        }
        QCOMPARE(written, 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(duplikat(plz + QLatin1Char(' ') + ort)), qPrintable(errors.first()));
        QVERIFY2(errors.first().contains(QStringLiteral("unverändert")), qPrintable(errors.first()));
        refusedAtOnce += errors.size();
    }
    QCOMPARE(refusedAtOnce, rounds);
    for (int n = 1; n <= 3; ++n) {
        NodeSession node(m_cluster.socket(n), db.name());
        QVERIFY(node.ok());
        QCOMPARE(node.value("select count(*) from ort"), QString::number(places.toInt() + rounds));
        QCOMPARE(node.value("select count(distinct plz, ortname) from ort where ortname like 'Runde %'"),
                 QString::number(rounds));
        // One guest per round, on the place of the round, on the event once.
        QCOMPARE(node.value("select count(*) from person p join ort o on o.ort_pk = p.ort_fk "
                            "where o.ortname = p.vorname"),
                 QString::number(rounds));
        QCOMPARE(node.value("select count(*) from person"), QString::number(rounds));
        QCOMPARE(node.value("select count(*) from ordnung"), QString::number(rounds));
    }
}

// The place editor on node 1 has written its new place and is held before
// its COMMIT (a trigger after the insert waits for a lock the test holds);
// meanwhile an import on node 2 creates the same place and commits. The
// cluster aborts the editor's transaction as a conflict: the editor tells
// the duplicate in German, nothing of its post is stored, the typed place
// stays in the grid, and the place is there once on every node.
void TestGaleraStamm::editorLosesToAnotherNode()
{
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    const QString tor = QStringLiteral("tor_") + db.name();
    QVERIFY(db.exec(QStringLiteral("create trigger tor after insert on ort for each row "
                                   "if get_lock('%1', 120) then do release_lock('%1'); end if")
                        .arg(tor)));
    TMain_Form form;
    masterdata_commands::install(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.pipe());
    const QString places = db.value("select count(*) from ort");

    Tdlg_ort dialog(&form);
    dialog.show();
    TStammEditor *editor = dialog.editor();
    editor->insert();
    const int row = editor->grid()->currentIndex().row();
    for (const auto &[column, text] : {std::pair{"plz", "3800"}, std::pair{"ortname", "Interlaken"}}) {
        const QModelIndex index = editor->model()->index(row, editor->model()->fieldIndex(column));
        editor->grid()->setCurrentIndex(index);
        if (!editor->grid()->indexWidget(index))
            editor->edit();
        auto *edit = qobject_cast<QLineEdit *>(editor->grid()->indexWidget(index));
        QVERIFY(edit);
        edit->setText(QString::fromUtf8(text));
    }

    QTemporaryDir dir;
    const QString file = writeTempFile(dir, "interlaken.csv", "Name;Vorname;PLZ;Ort\nZweiter;Knoten;3800;interlaken\n");
    QString other;
    int otherCode = -1;
    std::promise<bool> held;
    std::future<bool> gateHeld = held.get_future();
    std::thread node2([&] {
        // The gate's session on node 1 holds the lock until the editor
        // waits after its insert and node 2's import has run to its end.
        NodeSession gate(m_cluster.socket(1), db.name());
        const bool ok = gate.ok() && gate.value(QStringLiteral("select get_lock('%1', 0)").arg(tor)) == "1";
        held.set_value(ok);
        if (!ok)
            return;
        if (!TestServer::waitFor([&] { return atTheGate(gate, db.name()) == 1; })) {
            other = QStringLiteral("the editor never reached the gate");
        } else {
            QProcess cli;
            startCli(cli, 2, {"import", file, "--fest", "Hochzeit", "--neu-anlegen", "--db", db.name()});
            cli.waitForFinished(120000);
            otherCode = cli.exitCode();
            other = QString::fromUtf8(cli.readAllStandardError());
        }
        gate.exec(QStringLiteral("do release_lock('%1')").arg(tor));
    });
    const bool gateOk = gateHeld.get();
    const bool posted = gateOk && editor->post();
    node2.join();
    QVERIFY(gateOk);
    QVERIFY2(otherCode == 0, qPrintable(other));
    QVERIFY(!posted);
    QCOMPARE(messages.errors().size(), 1);
    QVERIFY2(messages.errors().first().startsWith(duplikat(QStringLiteral("3800 Interlaken"))),
             qPrintable(messages.errors().first()));
    QVERIFY(editor->geaendert());
    int typed = -1;
    for (int r = 0; r < editor->model()->rowCount(); ++r)
        if (editor->model()->headerData(r, Qt::Vertical).toString() == QLatin1String("*"))
            typed = r;
    QVERIFY(typed >= 0);
    QCOMPARE(editor->model()->index(typed, editor->model()->fieldIndex("ortname")).data().toString(),
             QStringLiteral("Interlaken"));
    for (int n = 1; n <= 3; ++n) {
        NodeSession node(m_cluster.socket(n), db.name());
        QVERIFY(node.ok());
        QCOMPARE(node.value("select count(*) from ort"), QString::number(places.toInt() + 1));
        QCOMPARE(node.value("select concat(plz, ' ', ortname) from ort where trim(ortname) = 'Interlaken'"),
                 "3800 interlaken");
        QCOMPARE(node.value("select count(*) from person"), "1");
    }
}

// A database of the earlier layout holding names twice, upgraded on node 1:
// the renaming and the new keys reach every node.
void TestGaleraStamm::upgradeWithNamesThereTwice()
{
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeLayout131(db));
    QVERIFY(db.exec("insert into ort (plz, ortname) values ('3000', ' bern'), ('3000', 'BERN')"));
    QVERIFY(db.exec("insert into stimme (art_stimme) values ('hochzeit ')"));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.hinweise.size(), 3);
    for (int n = 1; n <= 3; ++n) {
        NodeSession node(m_cluster.socket(n), db.name());
        QVERIFY(node.ok());
        QCOMPARE(node.value("select group_concat(ortname order by ort_pk) from ort"), "Bern,bern (2),BERN (3)");
        QCOMPARE(node.value("select group_concat(art_stimme order by stimme_pk) from stimme"),
                 "Hochzeit,hochzeit (2)");
        QVERIFY(!node.exec("insert into ort (plz, ortname) values ('3000', 'bERN ')"));
    }
}

// The step after it, from the keys in the tables' collation: every node
// has the new keys, which tell "Party 🎉" and "Party 🎂" apart and take
// "Straße" as "Strasse".
void TestGaleraStamm::upgradeChangesTheKeysCollationOnEveryNode()
{
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(makeLayout132(db));
    QVERIFY(db.exec("insert into ort (plz, ortname) values ('1000', 'Strasse'), ('1000', 'Straße')"));
    QVERIFY(db.exec("insert into stimme (art_stimme) values ('Party 🎉')"));
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    QVERIFY2(e.ok, qPrintable(e.fehler));
    QCOMPARE(e.hinweise.size(), 1);
    const QString vergleich = stamm_regeln::namensvergleich();
    for (int n = 1; n <= 3; ++n) {
        NodeSession node(m_cluster.socket(n), db.name());
        QVERIFY(node.ok());
        QCOMPARE(node.value("select group_concat(distinct collation_name) from information_schema.columns where "
                            "table_schema = database() and column_name like '%eindeutig'"),
                 vergleich);
        QCOMPARE(node.value("select group_concat(ortname order by ort_pk) from ort where plz = '1000'"),
                 QStringLiteral("Strasse,Straße (2)"));
        QCOMPARE(node.value("select recht from rolle where name = 'ver_db'"), db_upgrade::aktuelle_version());
    }
    NodeSession zwei(m_cluster.socket(2), db.name());
    QVERIFY(zwei.exec("insert into stimme (art_stimme) values ('Party 🎂')"));
    NodeSession drei(m_cluster.socket(3), db.name());
    QVERIFY(!drei.exec("insert into stimme (art_stimme) values ('party 🎂 ')"));
    QCOMPARE(drei.value("select count(*) from stimme where art_stimme like 'Party%'"), "2");
}

QTEST_MAIN(TestGaleraStamm)
#include "tst_galera_stamm.moc"
