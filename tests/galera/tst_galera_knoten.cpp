#include "../data/guest_fixture.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "card/f_karteikarte.h"
#include "data/db_access.h"
#include "data/db_pipe.h"
#include "data/import/import_dateien.h"
#include "data/import/import_plan.h"
#include "data/import/import_zuordnung.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "db/sicherung.h"
#include "db/sql_util.h"
#include "fake_messages.h"
#include "galera_cluster.h"
#include "masterdata/stamm_dlg.h"
#include "masterdata/stamm_editor.h"
#include "person/person_fenster.h"
#include "sitzplan/speicher.h"
#include "temp_file.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

// Planners on different nodes of a three-node Galera cluster of the test's
// own, started once for the program: two saves of the same rows committed
// at the same moment on two nodes (the cluster refuses one of them at its
// COMMIT), a node that dies under a session with a list of servers, and
// backups and restores with such a list.
class TestGaleraKnoten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void certificationConflictArrivesAtCommit();
    void cardSavedOnTwoNodesAtOnce();
    void seatingPlanSavedOnTwoNodesAtOnce();
    void acceptedGuestsHandedOverOnTwoNodesAtOnce();
    void importMeetsAPlannerOnAnotherNode();
    void masterDataEditedOnTwoNodesAtOnce();
    void rightChangedOnTwoNodesAtOnce();
    void backupAndRestorePassANodeThatLeftTheCluster();
    void seatingProgramReconnectsPastANodeThatLeftTheCluster();
    void seatingSaveOnANodeThatLeavesGoesOnOnTheNext();
    void restoreGoesOnOnlyOnTheServerItBeganOn();
    // From here on node 1 is gone for good.
    void node1KilledDuringAGuiSession();
    void backupAndRestoreWithNode1Stopped();

private:
    // All three nodes, "127.0.0.1:PORT,…", in the order given.
    QString hosts(std::initializer_list<int> nodes) const;
    // The wedding of 4 with its guests and the seating tables made.
    static bool seatingTables(TestDatabase &db, QString *fehler);
    // Node 3's wsrep_ready, and node 3 cut off from the others (1) or back (0).
    QString node3Ready() const;
    bool isolateNode3(int on) const;

    GaleraCluster m_cluster;
    std::unique_ptr<OnSocket> m_node;
    bool m_node1Gone = false;
};

namespace {

// A connection of its own to a node, in database dbName, reading what the
// cluster committed before each read (as the program's sessions do).
class Sitzung
{
public:
    Sitzung(const QString &socket, const QString &dbName)
        : m_name(QStringLiteral("knoten_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(TestServer::user());
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        db.setDatabaseName(dbName);
        m_ok = db.open();
        // Writes wait for the cluster too: the other planner's write finds
        // the rows the test made on another node just before.
        QSqlQuery q(db);
        if (m_ok && !q.exec(QStringLiteral("set session wsrep_sync_wait = 15")))
            m_ok = false;
        if (!m_ok)
            m_error = db.lastError().text() + q.lastError().text();
    }
    ~Sitzung()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Sitzung(const Sitzung &) = delete;
    Sitzung &operator=(const Sitzung &) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // The statement's error, or empty.
    QString exec(const QString &sql)
    {
        QSqlQuery q(db());
        return q.exec(sql) ? QString() : q.lastError().nativeErrorCode() + QLatin1Char(' ') + q.lastError().text();
    }
    // A write that must change exactly one row: the error, or empty.
    QString change(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            return q.lastError().nativeErrorCode() + QLatin1Char(' ') + q.lastError().text();
        return q.numRowsAffected() == 1 ? QString() : QStringLiteral("%1 rows changed").arg(q.numRowsAffected());
    }
    QString value(const QString &sql)
    {
        QSqlQuery q(db());
        if (!q.exec(sql))
            return QStringLiteral("<") + q.lastError().text() + QLatin1Char('>');
        return q.next() ? q.value(0).toString() : QString();
    }

private:
    QString m_name;
    QString m_error;
    bool m_ok = false;
};

// Two planners on two nodes commit writes of the same rows at the same
// moment, the other one's first in the cluster's order: just before our
// next COMMIT (on the program's connection) the other planner's write is
// carried out and committed on its node. Our COMMIT then reaches the
// cluster after it, and the cluster's certification refuses ours. No timing
// is involved: the other write is committed, and so in the cluster's order,
// before our COMMIT is sent.
class AndererKnotenZuerst
{
public:
    explicit AndererKnotenZuerst(std::function<QString()> anderer)
    {
        auto fired = m_fired;
        auto outcome = m_outcome;
        sql_util::beforeCommit = [fired, outcome, anderer](const QSqlDatabase &) {
            // Once: the other planner's own save passes here too.
            if (*fired)
                return;
            *fired = true;
            *outcome = anderer();
        };
    }
    ~AndererKnotenZuerst() { sql_util::beforeCommit = nullptr; }
    AndererKnotenZuerst(const AndererKnotenZuerst &) = delete;
    AndererKnotenZuerst &operator=(const AndererKnotenZuerst &) = delete;

    bool fired() const { return *m_fired; }
    // What went wrong with the other planner's write, or empty.
    QString outcome() const { return *m_outcome; }

private:
    std::shared_ptr<bool> m_fired = std::make_shared<bool>(false);
    std::shared_ptr<QString> m_outcome = std::make_shared<QString>();
};

// A read on node n that includes everything the cluster committed before it.
QString aufKnoten(const GaleraCluster &cluster, int n, const QString &dbName, const QString &sql)
{
    Sitzung s(cluster.socket(n), dbName);
    return s.ok() ? s.value(sql) : QStringLiteral("<") + s.error() + QLatin1Char('>');
}

// Runs gastwerk-cli; its exit code, with what it wrote.
int cli(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(GASTWERK_CLI), args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

QString TestGaleraKnoten::hosts(std::initializer_list<int> nodes) const
{
    QStringList list;
    for (int n : nodes)
        list << QStringLiteral("127.0.0.1:%1").arg(m_cluster.port(n));
    return list.join(QLatin1Char(','));
}

void TestGaleraKnoten::initTestCase()
{
    const QString error = m_cluster.start(QStringLiteral(GASTWERK_SOURCE_DIR));
    if (m_cluster.skipped())
        QSKIP(qPrintable(error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qInfo("cluster up in %lld ms", static_cast<long long>(m_cluster.startMs()));
    m_node = std::make_unique<OnSocket>(m_cluster.socket(1));
}

void TestGaleraKnoten::cleanupTestCase()
{
    sql_util::beforeCommit = nullptr;
    m_node.reset();
    m_cluster.stop();
}

// What the cluster does when two sessions on two nodes change the same row
// and commit at once: the one whose COMMIT comes second in the cluster's
// order is refused at its COMMIT as a deadlock (1213), though each
// statement before went through; the program's transaction raises it with
// the German sentence, and the row is as the first wrote it on every node.
void TestGaleraKnoten::certificationConflictArrivesAtCommit()
{
    OnSocket node2(m_cluster.socket(2));
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("create table probe (n int primary key, wer varchar(20))"));
    QVERIFY(db.exec("insert into probe values (1, 'niemand')"));
    Sitzung knoten2(m_cluster.socket(2), db.name());
    QVERIFY2(knoten2.ok(), qPrintable(knoten2.error()));
    // Held open on node 2 with its write done.
    QCOMPARE(knoten2.exec("start transaction"), QString());
    QCOMPARE(knoten2.change("update probe set wer = 'knoten 2' where n = 1"), QString());
    {
        Sitzung knoten1(m_cluster.socket(1), db.name());
        QCOMPARE(knoten1.change("update probe set wer = 'knoten 1' where n = 1"), QString());
    }
    const QString commit = knoten2.exec("commit");
    QVERIFY2(commit.startsWith("1213 "), qPrintable(commit));

    // The same through the program's transaction, on node 2.
    db_pipe pipe;
    QVERIFY2(pipe.server_name().endsWith(" (node2)"), qPrintable(pipe.server_name()));
    int code = 0;
    QString message;
    {
        const AndererKnotenZuerst anderer([&] {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            return knoten1.change("update probe set wer = 'wieder knoten 1' where n = 1");
        });
        try {
            db_access::Transaction transaction;
            db_access::run(QStringLiteral("update probe set wer = 'wieder knoten 2' where n = 1"));
            transaction.commit();
        } catch (const DbError &e) {
            code = e.code();
            message = e.message();
            QVERIFY(!e.outcomeUnknown());
        }
        QVERIFY(anderer.fired());
        QCOMPARE(anderer.outcome(), QString());
    }
    QCOMPARE(code, 1213);
    QCOMPARE(message, "Die Daten wurden gleichzeitig an anderer Stelle bearbeitet");
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), "select wer from probe"), "wieder knoten 1");
}

// A record card saved on node 2 while another planner saves the same guest
// on node 1, both committing at once: the cluster refuses the card's COMMIT.
// The card says in German that the data is being edited elsewhere, keeps
// what was typed and its mark, and the row is the other planner's whole,
// nothing of the card mixed in. Saved again, the card asks about each field
// the other planner changed, and writes its values whole.
void TestGaleraKnoten::cardSavedOnTwoNodesAtOnce()
{
    OnSocket node2(m_cluster.socket(2));
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    const int id = insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    QVERIFY(id > 0);
    QVERIFY(db.exec(QStringLiteral("update person set strasse = 'Bahnhofstrasse' where person_pk = %1").arg(id)));
    const QString zeile =
        QStringLiteral("select concat_ws('|', name, vorname, strasse) from person where person_pk = %1").arg(id);

    TMain_Form form;
    form.db_rolle = QStringLiteral("ERWEITERT");
    form.show();
    Tf_child_form *card = form.open_karte(id, QStringLiteral("Müller Hans"));
    form.mdiArea()->setActiveSubWindow(card->subWindow());
    const auto tippen = [](QLineEdit *feld, const QString &text) {
        feld->setFocus();
        feld->selectAll();
        QTest::keyClicks(feld, text);
    };
    tippen(card->edt_name, QStringLiteral("Bauer"));
    tippen(card->edt_vorname, QStringLiteral("Anna"));
    tippen(card->edt_strasse, QStringLiteral("Dorfgasse"));
    QVERIFY(card->geaendert);

    {
        const AndererKnotenZuerst anderer([&] {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            return knoten1.change(QStringLiteral("update person set name = 'Meier', vorname = 'Zoë', strasse = "
                                                 "'Kirchweg' where person_pk = %1")
                                      .arg(id));
        });
        card->act_speichern->trigger();
        QVERIFY(anderer.fired());
        QCOMPARE(anderer.outcome(), QString());
    }
    QCOMPARE(messages.errors(),
             QStringList("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                         "speichern. Die Daten können nicht gespeichert werden."));
    QVERIFY(card->geaendert);
    QCOMPARE(card->edt_name->text(), QStringLiteral("Bauer"));
    QCOMPARE(card->edt_vorname->text(), QStringLiteral("Anna"));
    QCOMPARE(card->edt_strasse->text(), QStringLiteral("Dorfgasse"));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), zeile), QStringLiteral("Meier|Zoë|Kirchweg"));

    // Again: three questions, each answered with the card's value.
    messages.clear();
    for (int i = 0; i < 3; ++i)
        messages.answerYes();
    card->act_speichern->trigger();
    QCOMPARE(messages.unansweredLeft(), 0);
    QVERIFY2(messages.errors().isEmpty(), qPrintable(messages.texts().join('\n')));
    QVERIFY(!card->geaendert);
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), zeile), QStringLiteral("Bauer|Anna|Dorfgasse"));
    card->subWindow()->close();
}

// The seating program saves its plan on node 2 while another planner saves
// the same event's plan on node 1, both committing at once: the cluster
// refuses the seating program's COMMIT. It shows its own conflict message
// (not the server's English words), reads the plan again, and the plan's
// rows on every node are the other planner's plan whole: its tables, its
// seats, its version.
void TestGaleraKnoten::seatingPlanSavedOnTwoNodesAtOnce()
{
    using namespace sitzplan;
    OnSocket node2(m_cluster.socket(2));
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")));
    QVERIFY(db.exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit')")));
    const QList<int> gaeste = seatingGuests(db);
    QVERIFY(!gaeste.isEmpty());
    QString fehler;
    {
        Speicher anlegen(db.dm().db_connection());
        QVERIFY2(anlegen.tabellenAnlegen(&fehler), qPrintable(fehler));
    }
    person::PersonFenster fenster(db.dm().db_connection(), 4, true);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    fenster.tischHinzufuegen(Form::Rund, 8);
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(fenster.daten().tische.size(), size_t(1));

    // The other planner, on node 1, has read the same plan.
    Sitzung knoten1(m_cluster.socket(1), db.name());
    QVERIFY2(knoten1.ok(), qPrintable(knoten1.error()));
    Speicher anderer(knoten1.db());
    PlanDaten seiner;
    QVERIFY2(anderer.laden(4, seiner, &fehler), qPrintable(fehler));
    QCOMPARE(seiner.version, fenster.daten().version);
    seiner.tische.push_back({{QStringLiteral("Tisch Knoten 1"), Form::Eckig, 6, false}, 400, 100, 0, 1});
    seiner.gaeste[0].tisch = 1;
    seiner.gaeste[0].platz = 2;
    const qint64 version = seiner.version;
    {
        const AndererKnotenZuerst zuerst([&] {
            QString warum;
            const Speicher::Ergebnis e = anderer.speichern(seiner, &warum);
            return e == Speicher::Ergebnis::Gespeichert ? QString() : QStringLiteral("nicht gespeichert: ") + warum;
        });
        fenster.tischHinzufuegen(Form::Rund, 10);
        QVERIFY(zuerst.fired());
        QCOMPARE(zuerst.outcome(), QString());
    }
    QCOMPARE(seiner.version, version + 1);
    QCOMPARE(messages.boxes().size(), 1);
    QCOMPARE(messages.boxes().first().kind, msg::Kind::Warning);
    QCOMPARE(messages.boxes().first().text, Speicher::konfliktText());
    // The window shows the stored plan, the other planner's.
    QCOMPARE(fenster.daten().version, seiner.version);
    QCOMPARE(fenster.daten().tische.size(), size_t(2));
    QCOMPARE(fenster.daten().tische[1].tisch.name, QStringLiteral("Tisch Knoten 1"));

    const QString tische = QStringLiteral("select group_concat(concat(nr, ':', name, ':', plaetze) order by nr) "
                                          "from sp_tisch where fest_fk = 4");
    const QString sitze = QStringLiteral("select group_concat(concat(g.person_fk, '@', t.name, '/', s.platz) order by "
                                         "g.person_fk) from sp_gast s join gast g on g.gast_pk = s.gast_fk join "
                                         "sp_tisch t on t.tisch_pk = s.tisch_fk");
    for (int n : {1, 2, 3}) {
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), tische), QStringLiteral("0:Tisch 1:8,1:Tisch Knoten 1:6"));
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), sitze),
                 QStringLiteral("%1@Tisch Knoten 1/2").arg(seiner.gaeste[0].personPk));
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), "select version from sp_plan where fest_fk = 4"),
                 QString::number(seiner.version));
    }

    // The next change goes onto the plan read again and is stored.
    messages.clear();
    fenster.tischHinzufuegen(Form::Rund, 10);
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(aufKnoten(m_cluster, 3, db.name(), tische), QStringLiteral("0:Tisch 1:8,1:Tisch Knoten 1:6,2:Tisch 3:10"));
}

// The seating program on node 2 takes the guests who accepted onto the
// event's list while another planner on node 1 hands the first of them over
// at the same moment: the cluster refuses the seating program's hand-over of
// that guest as a deadlock. Run again, it finds him listed; every guest who
// accepted is on the list once, on every node, and the program says nothing.
// The moment is held by a trigger that keeps the seating program's inserted
// row waiting for a lock the other planner's thread holds until its own
// hand-over is committed.
void TestGaleraKnoten::acceptedGuestsHandedOverOnTwoNodesAtOnce()
{
    using namespace sitzplan;
    OnSocket node2(m_cluster.socket(2));
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")));
    QVERIFY(db.exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit')")));
    const int erster = insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    const int zweiter = insertGuest(db, QStringLiteral("Meier"), QStringLiteral("Zoë"));
    QVERIFY(erster > 0 && zweiter > erster);
    for (int p : {erster, zweiter}) {
        QVERIFY(db.exec(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values (%1, 4)").arg(p)));
        QVERIFY(
            db.exec(QStringLiteral("insert into antwort (person_fk, fest_fk, antwort) values (%1, 4, 'Z')").arg(p)));
    }
    QString fehler;
    Speicher speicher(db.dm().db_connection());
    QVERIFY2(speicher.tabellenAnlegen(&fehler), qPrintable(fehler));
    const QString halt = QStringLiteral("halt_") + db.name();
    QVERIFY(db.exec(QStringLiteral("create trigger halt after insert on gast for each row if new.person_fk = %1 "
                                   "then do get_lock('%2', 600); end if")
                        .arg(erster)
                        .arg(halt)));

    std::promise<QString> gehalten;
    std::future<QString> gehaltenFuture = gehalten.get_future();
    std::future<QString> anderer = std::async(std::launch::async, [&]() -> QString {
        Sitzung halter(m_cluster.socket(2), db.name());
        if (!halter.ok() || halter.value(QStringLiteral("select get_lock('%1', 0)").arg(halt)) != QLatin1String("1")) {
            gehalten.set_value(QStringLiteral("lock not taken"));
            return QString();
        }
        gehalten.set_value(QString());
        // Once the seating program's row waits in the trigger on node 2.
        const QString wartet = QStringLiteral("select count(*) from information_schema.processlist where db = '%1' "
                                              "and state = 'User lock'")
                                   .arg(db.name());
        Sitzung beobachter(m_cluster.socket(2), QString());
        QString result;
        if (!TestServer::waitFor([&] { return beobachter.value(wartet) == QLatin1String("1"); }))
            result = QStringLiteral("the hand-over never waited");
        else {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            result = knoten1.exec(QStringLiteral("call in_gastlist(%1, 'x', 'x', 4)").arg(erster));
        }
        halter.value(QStringLiteral("select release_lock('%1')").arg(halt));
        return result;
    });
    QCOMPARE(gehaltenFuture.get(), QString());
    const int n = speicher.zusagenUebernehmen(4, false, &fehler);
    QCOMPARE(anderer.get(), QString());
    QVERIFY2(n >= 0, qPrintable(fehler));
    const QString liste =
        QStringLiteral("select group_concat(person_fk order by person_fk) from gast where fest_fk = 4");
    for (int k : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, k, db.name(), liste), QStringLiteral("%1,%2").arg(erster).arg(zweiter));
}

// An import on node 2 puts a guest of the file who is already stored onto the
// event's list while another planner on node 1 puts the same guest onto it,
// both committing at once: the cluster refuses the import's COMMIT. Nothing
// of the file is stored, the German message asks to import again, and done
// again the import writes the file once, the guest on the list once.
void TestGaleraKnoten::importMeetsAPlannerOnAnotherNode()
{
    OnSocket node2(m_cluster.socket(2));
    TestDatabase db;
    REQUIRE_DB(db);
    const int id = insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    QVERIFY(id > 0);
    QVERIFY(db.exec(QStringLiteral("update person set strasse = 'Weg 1' where person_pk = %1").arg(id)));
    QTemporaryDir dir;
    import_dateien::Tabelle tabelle;
    QString fehler;
    QVERIFY2(import_dateien::lies_datei(writeTempFile(dir, QStringLiteral("gaeste.csv"),
                                                      "Anrede;Name;Vorname;Strasse;PLZ;Ort\n"
                                                      "Herr;Müller;Hans;Weg 1;3000;Bern\n"
                                                      "Frau;Neu;Vera;Gasse 2;3000;Bern\n"),
                                        tabelle, &fehler),
             qPrintable(fehler));
    import_plan::Plan plan = import_plan::planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    QCOMPARE(plan.duplikate(), 1);
    import_plan::alle_duplikate(plan, import_plan::Aktion::Ergaenzen);
    const QString liste = QStringLiteral("select group_concat(concat(p.name, '@', o.STIMME_FK) order by p.name) "
                                         "from person p left join ordnung o on o.PERSON_FK = p.person_pk");
    import_plan::Ergebnis erg;
    {
        const AndererKnotenZuerst anderer([&] {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            return knoten1.change(QStringLiteral("insert into ordnung (PERSON_FK, STIMME_FK) values (%1, 1)").arg(id));
        });
        erg = import_plan::schreiben(plan, false, false);
        QVERIFY2(anderer.fired(), qPrintable(erg.fehler));
        QCOMPARE(anderer.outcome(), QString());
    }
    QVERIFY(!erg.ok);
    QCOMPARE(erg.fehler, QStringLiteral("Die Daten wurden gleichzeitig an anderer Stelle bearbeitet. Der Import "
                                        "wurde zurückgenommen, die Datenbank ist unverändert. Bitte importieren Sie "
                                        "die Datei nochmals."));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), liste), QStringLiteral("Müller@1"));

    plan = import_plan::planen(tabelle, import_zuordnung::erkenne(tabelle.kopf), {"Hochzeit"});
    import_plan::alle_duplikate(plan, import_plan::Aktion::Ergaenzen);
    erg = import_plan::schreiben(plan, false, false);
    QVERIFY2(erg.ok, qPrintable(erg.fehler));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), liste), QStringLiteral("Müller@1,Neu@1"));
}

// The place editor on node 2 renames a place while another planner on
// node 1 changes its postcode, both committing at once: the cluster refuses
// the editor's COMMIT. The editor says in German that the data is being
// edited elsewhere, the typed name stays in the grid, still to be written,
// and the place is the other planner's on every node. Posted again, the
// name goes in beside the other planner's postcode.
void TestGaleraKnoten::masterDataEditedOnTwoNodesAtOnce()
{
    OnSocket node2(m_cluster.socket(2));
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    TMain_Form form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Tdlg_ort dialog(&form);
    dialog.show();
    TStammEditor *editor = dialog.editor();
    const auto zeile = [editor] {
        for (int r = 0; r < editor->model()->rowCount(); ++r)
            if (editor->model()->record(r).value("ort_pk").toInt() == 1)
                return r;
        return -1;
    };
    QVERIFY(zeile() >= 0);
    const QModelIndex index = editor->model()->index(zeile(), editor->model()->fieldIndex("ortname"));
    editor->grid()->setCurrentIndex(index);
    editor->edit();
    auto *edit = qobject_cast<QLineEdit *>(editor->grid()->indexWidget(index));
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Bern BE"));
    const QString ort = QStringLiteral("select concat(plz, '|', ortname) from ort where ort_pk = 1");
    {
        const AndererKnotenZuerst anderer([&] {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            return knoten1.change(QStringLiteral("update ort set plz = '3001' where ort_pk = 1"));
        });
        QVERIFY(!editor->post());
        QVERIFY(anderer.fired());
        QCOMPARE(anderer.outcome(), QString());
    }
    QCOMPARE(messages.errors(),
             QStringList("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem Moment nochmals "
                         "speichern. Die Einträge wurden nicht gespeichert."));
    QVERIFY(editor->geaendert());
    QCOMPARE(editor->model()->record(zeile()).value("ortname").toString(), QStringLiteral("Bern BE"));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), ort), QStringLiteral("3001|Bern"));

    messages.clear();
    QVERIFY(editor->post());
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), ort), QStringLiteral("3001|Bern BE"));
}

// An administrator on node 2 gives a helper another level while another
// administrator on node 1 does the same at once: the cluster refuses the
// first one's COMMIT. The box says in German that the data was edited
// elsewhere at the same time, the level is the other's on every node, and
// asked again the change goes in.
void TestGaleraKnoten::rightChangedOnTwoNodesAtOnce()
{
    OnSocket node2(m_cluster.socket(2));
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("insert into rolle (name, recht) values ('ANNA', 'LESEN')"));
    const QString recht = QStringLiteral("select recht from rolle where name = 'ANNA'");
    db_pipe pipe;
    int ergebnis = 0;
    {
        const AndererKnotenZuerst anderer([&] {
            Sitzung knoten1(m_cluster.socket(1), db.name());
            return knoten1.change(QStringLiteral("update rolle set recht = 'SCHREIBEN' where name = 'ANNA'"));
        });
        ergebnis = pipe.up_grand(QStringLiteral("anna"), QStringLiteral("ERWEITERT"));
        QVERIFY(anderer.fired());
        QCOMPARE(anderer.outcome(), QString());
    }
    QCOMPARE(ergebnis, -1);
    QCOMPARE(messages.errors().size(), 1);
    const QString box = messages.errors().first();
    QVERIFY2(box.startsWith("Die Daten wurden gleichzeitig an anderer Stelle bearbeitet") &&
                 box.endsWith("Die Rolle kann nicht geändert werden") && !box.contains("Deadlock"),
             qPrintable(box));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), recht), QStringLiteral("SCHREIBEN"));

    messages.clear();
    QCOMPARE(pipe.up_grand(QStringLiteral("anna"), QStringLiteral("ERWEITERT")), 0);
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(), recht), QStringLiteral("ERWEITERT"));
}

// Node 3 has left the cluster: it answers, but refuses every statement
// (1047). Backups and restores with a list of servers that names it first
// go to the next node that belongs to the cluster, as the program's own
// connection does; the client tools given the list would stop at node 3.
void TestGaleraKnoten::backupAndRestorePassANodeThatLeftTheCluster()
{
    TestDatabase quelle;
    REQUIRE_DB(quelle);
    QVERIFY(insertGuest(quelle, QStringLiteral("Gesichert"), QStringLiteral("Vreni")) > 0);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("knoten.sql"));
    const QString ziel = TestServer::uniqueName(QStringLiteral("gwz"));

    OnSocket node3(m_cluster.socket(3));
    const auto ready = [] {
        return TestServer::adminValue(
            "select variable_value from information_schema.global_status where variable_name = 'wsrep_ready'");
    };
    QVERIFY(TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=1'"));
    // Back in the cluster whatever happens, before the next case.
    auto rejoin = qScopeGuard([&] {
        TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=0'");
        TestServer::waitFor([&] { return ready() == QLatin1String("ON"); });
    });
    QVERIFY(TestServer::waitFor([&] { return ready() == QLatin1String("OFF"); }));

    QString out;
    QCOMPARE(cli({"--user", "root", "--server", hosts({3, 1}), "sichern", datei, "--db", quelle.name()}, &out), 0);
    QFile file(datei);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray dump = file.readAll();
    QVERIFY(dump.contains("Gesichert"));
    QVERIFY(dump.contains("-- Dump completed"));

    const int rc = cli({"--user", "root", "--server", hosts({3, 2}), "wiederherstellen", datei, "--db", ziel}, &out);
    const auto weg = qScopeGuard([&] {
        Sitzung s(m_cluster.socket(m_node1Gone ? 2 : 1), QString());
        s.exec(QStringLiteral("drop database if exists `%1`").arg(ziel));
    });
    QVERIFY2(rc == 0, qPrintable(out));
    rejoin.dismiss();
    TestServer::adminExec("set global wsrep_provider_options = 'gmcast.isolate=0'");
    QVERIFY(TestServer::waitFor([&] { return ready() == QLatin1String("ON"); }));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, ziel, "select group_concat(name) from person"), "Gesichert");
}

bool TestGaleraKnoten::seatingTables(TestDatabase &db, QString *fehler)
{
    if (!db.exec(QStringLiteral("update stimme set art_stimme = 'Verlobung' where stimme_pk = 1")) ||
        !db.exec(QStringLiteral("insert into stimme (stimme_pk, art_stimme) values (4, 'Hochzeit')")) ||
        seatingGuests(db).isEmpty()) {
        *fehler = QStringLiteral("no wedding of 4 with guests");
        return false;
    }
    sitzplan::Speicher anlegen(db.dm().db_connection());
    return anlegen.tabellenAnlegen(fehler);
}

QString TestGaleraKnoten::node3Ready() const
{
    OnSocket node3(m_cluster.socket(3));
    return TestServer::adminValue(
        "select variable_value from information_schema.global_status where variable_name = 'wsrep_ready'");
}

bool TestGaleraKnoten::isolateNode3(int on) const
{
    OnSocket node3(m_cluster.socket(3));
    return TestServer::adminExec(QStringLiteral("set global wsrep_provider_options = 'gmcast.isolate=%1'").arg(on));
}

// The seating program's session runs on node 1, the second of its servers,
// as node 3, the first, has left the cluster. Its connection is killed: the
// next change opens it anew, again past node 3, which answers but takes no
// statements, and is stored on node 1.
void TestGaleraKnoten::seatingProgramReconnectsPastANodeThatLeftTheCluster()
{
    using namespace sitzplan;
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QString fehler;
    QVERIFY2(seatingTables(db, &fehler), qPrintable(fehler));
    const auto ready = [this] { return node3Ready(); };
    const auto isolate = [this](int on) { return isolateNode3(on); };
    QVERIFY(isolate(1));
    auto rejoin = qScopeGuard([&] {
        isolate(0);
        TestServer::waitFor([&] { return ready() == QLatin1String("ON"); });
    });
    QVERIFY(TestServer::waitFor([&] { return ready() == QLatin1String("OFF"); }));

    db_pipe pipe;
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), hosts({3, 1})), 0);
    QCOMPARE(pipe.server_name(), hosts({1}) + QStringLiteral(" (node1)"));
    person::PersonFenster fenster(db.dm().db_connection(), 4, true);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));

    QVERIFY(TestServer::adminExec(QStringLiteral("kill connection ") + db.value("select connection_id()")));
    fenster.tischHinzufuegen(Form::Rund, 8);
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(fenster.daten().tische.size(), size_t(1));
    QSqlQuery wo(db.dm().db_connection());
    QVERIFY(wo.exec("select @@wsrep_node_name") && wo.next());
    QCOMPARE(wo.value(0).toString(), QStringLiteral("node1"));
    QCOMPARE(aufKnoten(m_cluster, 2, db.name(), "select group_concat(name) from sp_tisch where fest_fk = 4"),
             QStringLiteral("Tisch 1"));
    // The program's connection back to the test's node for the database's end.
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), TestServer::host()), 0);
}

// The seating program's session runs on node 3, the first of its servers,
// when node 3 leaves the cluster. The next change is refused there: the
// planner is told so in German, the connection goes on to node 1, the plan
// read there is the one stored, and the change made again is stored.
void TestGaleraKnoten::seatingSaveOnANodeThatLeavesGoesOnOnTheNext()
{
    using namespace sitzplan;
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    QString fehler;
    QVERIFY2(seatingTables(db, &fehler), qPrintable(fehler));
    const auto ready = [this] { return node3Ready(); };
    const auto isolate = [this](int on) { return isolateNode3(on); };
    db_pipe pipe;
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), hosts({3, 1})), 0);
    QCOMPARE(pipe.server_name(), hosts({3}) + QStringLiteral(" (node3)"));
    person::PersonFenster fenster(db.dm().db_connection(), 4, true);
    fenster.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fenster));
    fenster.tischHinzufuegen(Form::Rund, 8);
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(fenster.daten().tische.size(), size_t(1));

    QVERIFY(isolate(1));
    auto rejoin = qScopeGuard([&] {
        isolate(0);
        TestServer::waitFor([&] { return ready() == QLatin1String("ON"); });
    });
    QVERIFY(TestServer::waitFor([&] { return ready() == QLatin1String("OFF"); }));
    fenster.tischHinzufuegen(Form::Rund, 10);
    QCOMPARE(messages.errors().size(), 1);
    const QString box = messages.errors().first();
    QVERIFY2(box.contains(QStringLiteral("nichts wurde geändert: Der Datenbankserver ist vom Cluster getrennt")),
             qPrintable(box));
    QVERIFY2(!box.contains(QStringLiteral("WSREP")), qPrintable(box));
    QCOMPARE(fenster.daten().tische.size(), size_t(1));
    QSqlQuery wo(db.dm().db_connection());
    QVERIFY(wo.exec("select @@wsrep_node_name") && wo.next());
    QCOMPARE(wo.value(0).toString(), QStringLiteral("node1"));

    fenster.tischHinzufuegen(Form::Rund, 10);
    QCOMPARE(messages.errors().size(), 1);
    QCOMPARE(fenster.daten().tische.size(), size_t(2));
    QCOMPARE(
        aufKnoten(m_cluster, 2, db.name(), "select group_concat(plaetze order by nr) from sp_tisch where fest_fk = 4"),
        QStringLiteral("8,10"));
    QCOMPARE(pipe.open_plus(TestServer::user(), QString(), db.name(), TestServer::host()), 0);
}

// A restore runs on node 3, the first of its servers. Just before its
// swap its connection is lost, and the server that answers under node 3's
// address is another one (here: node 3 under another server id, as a
// name that now leads elsewhere would be). The restore's locks and scratch
// databases are not there: it ends, the target stays as it was, and it
// does nothing on that server, not even its clean-up.
void TestGaleraKnoten::restoreGoesOnOnlyOnTheServerItBeganOn()
{
    TestDatabase quelle;
    REQUIRE_DB(quelle);
    QVERIFY(insertGuest(quelle, QStringLiteral("Gesichert"), QStringLiteral("Vreni")) > 0);
    TestDatabase ziel;
    REQUIRE_DB(ziel);
    QVERIFY(insertGuest(ziel, QStringLiteral("Nur im Ziel"), QStringLiteral("Hans")) > 0);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("knoten.sql"));
    QString out;
    QVERIFY2(cli({"--user", "root", "--server", hosts({1, 2}), "sichern", datei, "--db", quelle.name()}, &out) == 0,
             qPrintable(out));

    const auto aufDrei = [this](const QString &sql) {
        OnSocket node3(m_cluster.socket(3));
        return TestServer::adminExec(sql);
    };
    QString serverId;
    {
        OnSocket node3(m_cluster.socket(3));
        serverId = TestServer::adminValue("select @@global.server_id");
    }
    QVERIFY(!serverId.isEmpty());
    auto zurueck = qScopeGuard([&] { aufDrei("set global server_id = " + serverId); });
    bool hooked = false;
    QString wo;
    sicherung::vorTausch = [&](const QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec("select connection_id(), @@wsrep_node_name") || !q.next())
            return;
        wo = q.value(1).toString();
        hooked = aufDrei(QStringLiteral("set global server_id = %1").arg(serverId.toLongLong() + 1000)) &&
                 aufDrei("kill connection " + q.value(0).toString());
    };
    auto aus = qScopeGuard([] { sicherung::vorTausch = nullptr; });
    DbSettings settings{QStringLiteral("root"), QString(), ziel.name(), hosts({3, 1})};
    QString error;
    QVERIFY(!sicherung::wiederherstellen(settings, ziel.name(), datei, &error));
    QVERIFY(hooked);
    QCOMPARE(wo, QStringLiteral("node3"));
    // Over the network the kill breaks off the swap's answer: the restore
    // cannot look on that server whether the swap ran, and says so.
    QVERIFY2(error.contains(QStringLiteral("ist nicht bekannt")), qPrintable(error));
    for (int n : {1, 2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, ziel.name(), "select group_concat(name) from person"),
                 QStringLiteral("Nur im Ziel"));
    // The scratch databases stay for a later clean-up (they are marked as
    // the restore's): the server that answered was not the one they were
    // made on.
    const QString reste = QStringLiteral("select group_concat(schema_name) from information_schema.schemata where "
                                         "schema_name like '%1_neu_%' or schema_name like '%1_alt_%'")
                              .arg(ziel.name());
    const QString gelassen = aufKnoten(m_cluster, 1, QStringLiteral("mysql"), reste);
    QVERIFY2(gelassen.contains(ziel.name() + "_neu_"), "the restore cleaned up on another server");
    for (const QString &name : gelassen.split(QLatin1Char(',')))
        QVERIFY(TestServer::adminExec("drop database `" + name + "`"));
}

// A session of the program with all three nodes in DB.ini: node 1, where it
// runs, dies while a record card holds typed values. The save finds the
// connection dead before it wrote anything and goes on on node 2, the first
// of the list that answers: the status line names node 2, and the card's
// values are stored on the cluster, with no box.
void TestGaleraKnoten::node1KilledDuringAGuiSession()
{
    TempHome home;
    FakeMessages messages;
    TestDatabase db;
    REQUIRE_DB(db);
    const int id = insertGuest(db, QStringLiteral("Müller"), QStringLiteral("Hans"));
    QVERIFY(id > 0);
    // The list's first entry has no server at all.
    db_ini::write(db_ini::fileName(),
                  DbSettings{TestServer::user(), QString(), db.name(), "127.0.0.1:1," + hosts({1, 2, 3})});

    (new TSplashScreen(0))->showAndPaint();
    TMain_Form form;
    form.show();
    QVERIFY(TestServer::waitFor([&] { return form.startupDone(); }));
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QVERIFY2(form.statusPanel(2).endsWith(" – Server " + hosts({1}) + " (node1)"), qPrintable(form.statusPanel(2)));

    Tf_child_form *card = form.open_karte(id, QStringLiteral("Müller Hans"));
    form.mdiArea()->setActiveSubWindow(card->subWindow());
    card->edt_vorname->setFocus();
    card->edt_vorname->selectAll();
    QTest::keyClicks(card->edt_vorname, QStringLiteral("Johann"));
    card->edt_strasse->setFocus();
    QTest::keyClicks(card->edt_strasse, QStringLiteral("Seeweg"));
    QVERIFY(card->geaendert);

    QVERIFY(m_cluster.kill(1));
    m_node1Gone = true;
    // The test's own connections (and this case's database at its end) on node 2 from here on.
    m_node.reset();
    m_node = std::make_unique<OnSocket>(m_cluster.socket(2));
    card->act_speichern->trigger();
    QVERIFY2(messages.boxes().isEmpty(), qPrintable(messages.texts().join('\n')));
    QVERIFY(!card->geaendert);
    QCOMPARE(card->edt_vorname->text(), QStringLiteral("Johann"));
    QCOMPARE(card->edt_strasse->text(), QStringLiteral("Seeweg"));
    QVERIFY2(form.statusPanel(2).endsWith(" – Server " + hosts({2}) + " (node2)"), qPrintable(form.statusPanel(2)));
    for (int n : {2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, db.name(),
                           QStringLiteral("select concat_ws('|', name, vorname, strasse) from person where "
                                          "person_pk = %1")
                               .arg(id)),
                 QStringLiteral("Müller|Johann|Seeweg"));
    card->subWindow()->close();
}

// Node 1 is stopped: a backup with the list of all three nodes comes from
// node 2, the first that answers, and the restore with the same list plays
// it onto the cluster, where node 3 has it too.
void TestGaleraKnoten::backupAndRestoreWithNode1Stopped()
{
    QVERIFY(m_node1Gone);
    TestDatabase quelle;
    REQUIRE_DB(quelle);
    QVERIFY(insertGuest(quelle, QStringLiteral("Ohne Knoten 1"), QStringLiteral("Beat")) > 0);
    QTemporaryDir dir;
    const QString datei = dir.filePath(QStringLiteral("ohne1.sql"));
    const QString ziel = TestServer::uniqueName(QStringLiteral("gwz"));
    QString out;
    QCOMPARE(cli({"--user", "root", "--server", hosts({1, 2, 3}), "sichern", datei, "--db", quelle.name()}, &out), 0);
    QFile file(datei);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Ohne Knoten 1"));
    const int rc = cli({"--user", "root", "--server", hosts({1, 2, 3}), "wiederherstellen", datei, "--db", ziel}, &out);
    const auto weg =
        qScopeGuard([&] { TestServer::adminExec(QStringLiteral("drop database if exists `%1`").arg(ziel)); });
    QVERIFY2(rc == 0, qPrintable(out));
    for (int n : {2, 3})
        QCOMPARE(aufKnoten(m_cluster, n, ziel, "select group_concat(name) from person"), "Ohne Knoten 1");
}

QTEST_MAIN(TestGaleraKnoten)
#include "tst_galera_knoten.moc"
