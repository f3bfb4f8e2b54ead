#include "cli/cli_commands.h"
#include "db/main_dm.h"
#include "db/sicherung.h"
#include "lost_answer.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <cerrno>
#include <cstring>

// gastwerk-cli sichern / wiederherstellen against the test server: what is
// played back must be the database that was saved, table by table.
class TestSicherung : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTripKeepsEveryTable();
    void restoreRefuses_data();
    void restoreRefuses();
    void forceReplacesContent();
    void backupFailureKeepsEarlierFile_data();
    void backupFailureKeepsEarlierFile();
    void restoreFailureLeavesTarget_data();
    void restoreFailureLeavesTarget();
    void restoreKeepsToItsDatabase_data();
    void restoreKeepsToItsDatabase();
    void refusedRestoreMakesNoDatabase();
    void serverNameCarriesNoOptions_data();
    void serverNameCarriesNoOptions();
    void connectionKilledAfterSwapPutsTargetBack();
    void swapWithoutItsAnswer_data();
    void swapWithoutItsAnswer();
    void leftoversOfKilledRestoresAreNamedAndRemoved();
    void ownDatabasesOfTheScratchFormStay_data();
    void ownDatabasesOfTheScratchFormStay();

private:
    int run(const QStringList &args, QString *err = nullptr);
    // Everything a database holds, as lines: per table and view its
    // definition and its rows in a fixed order, per routine its definition.
    // The database's own name is written as "DB".
    QStringList contents(const QString &db);
    bool fill(TestDatabase &db);
    void drop(const QString &db);
    // gastwerk-cli as its own process, with TMPDIR pointing at an empty folder.
    void startCli(QProcess &process, const QStringList &args, const QString &shellPrefix = QString());
    // Waits until a statement on database db waits for the given state.
    bool waitForState(const QString &db, const QString &state);
    QStringList scratchDatabases(const QString &db);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_dropLater;
};

namespace {

class NoInput : public CliInput
{
public:
    bool isTerminal() const override { return false; }
    QString readLine(bool) override { return QString(); }
};

// On a node of a Galera cluster a schema change is run in the cluster's
// total order: one that waits for a table lock cannot be ended from outside
// (KILL is refused, lock_wait_timeout does not hold), which is why the
// restore refuses there before its swap when others use the target.
bool onCluster()
{
    return TestServer::adminValue(QStringLiteral("select @@wsrep_on")) == QLatin1String("1");
}

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.userType() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

} // namespace

void TestSicherung::init()
{
    m_home = std::make_unique<TempHome>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSicherung::cleanup()
{
    for (const QString &db : std::as_const(m_dropLater))
        drop(db);
    m_dropLater.clear();
    m_dir.reset();
    m_home.reset();
}

int TestSicherung::run(const QStringList &args, QString *err)
{
    QString out, errText;
    QTextStream o(&out), e(&errText);
    NoInput in;
    const int status = runCli(QStringList{"gastwerk-cli", "--user", "root"} + args, o, e, in);
    e.flush();
    if (err)
        *err = errText;
    return status;
}

void TestSicherung::drop(const QString &db)
{
    TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(db));
}

QStringList TestSicherung::contents(const QString &db)
{
    QStringList lines;
    const QString name = QStringLiteral("contents_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        con.setPassword(TestServer::password());
        con.setDatabaseName(db);
        if (!con.open())
            return {con.lastError().text()};
        QSqlQuery q(con);
        const QString id = Tdm_main::quoteIdentifier(db);
        auto normal = [&](QString text) { return text.replace(id, QStringLiteral("DB")); };
        q.exec(QStringLiteral("select table_name, table_type from information_schema.tables "
                              "where table_schema = database() order by table_name"));
        QList<QPair<QString, QString>> tables;
        while (q.next())
            tables.append({q.value(0).toString(), q.value(1).toString()});
        for (const auto &[table, type] : tables) {
            const QString t = Tdm_main::quoteIdentifier(table);
            lines << type + QLatin1Char(' ') + table;
            if (q.exec(QStringLiteral("show create table ") + t) && q.next())
                lines << normal(q.value(1).toString());
            QStringList rows;
            if (!q.exec(QStringLiteral("select * from ") + t))
                rows << q.lastError().text();
            while (q.next()) {
                QStringList row;
                for (int c = 0; c < q.record().count(); ++c)
                    row << valueText(q.value(c));
                rows << row.join(QLatin1Char('|'));
            }
            rows.sort();
            lines << rows;
        }
        q.exec(QStringLiteral("select routine_name, routine_type from information_schema.routines "
                              "where routine_schema = database() order by routine_name"));
        QList<QPair<QString, QString>> routines;
        while (q.next())
            routines.append({q.value(0).toString(), q.value(1).toString()});
        for (const auto &[routine, type] : routines) {
            if (q.exec(QStringLiteral("show create ") + type + QLatin1Char(' ') + Tdm_main::quoteIdentifier(routine)) &&
                q.next())
                lines << type + QLatin1Char(' ') + normal(q.value(2).toString());
        }
        con.close();
    }
    QSqlDatabase::removeDatabase(name);
    return lines;
}

// A row in every table, with what a dump can get wrong: umlauts, line
// breaks, quotes, NULLs, the zero date, bit flags, gaps in the keys.
bool TestSicherung::fill(TestDatabase &db)
{
    const QStringList statements{
        "insert into ort (ort_pk, plz, ortname) values (2, 8000, 'Zürich'), (3, NULL, 'Ort \"ohne\" PLZ')",
        "insert into stimme (stimme_pk, art_stimme) values (2, 'Hochzeit ÄÖÜ')",
        "insert into person (ort_fk, anrede_fk, name, vorname, strasse, geburtsdatum, eintritsjahr, eingeladen, "
        "haus_nr, geworben, bemerkung, adr_zusatz, geschenk, danke, antwort) values "
        "(2, 2, 'Müller', 'Käthi', 'Bahnhofstrasse', '1961-04-23', 1988, 1, '12a', 'Verein', "
        "'erste Zeile\\r\\nzweite; mit \\'Apostroph\\'', 'c/o Meier', 0, 1, 1), "
        "(1, 1, 'O\\'Neill', NULL, NULL, '1899-12-30', NULL, 0, NULL, NULL, NULL, NULL, 1, 0, 0)",
        "delete from person where name = 'O\\'Neill'",
        "insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Nach der Lücke')",
        "insert into telefon (person_fk, nummer_fk, nummer) select person_pk, 1, '079 111 22 33' from person",
        "insert into geschenk (person_fk, was, wan, danke) select person_pk, 'Vase', '2016-12-24', b'1' from person",
        "insert into geschenk (person_fk, was, wan, danke) select min(person_pk), 'Buch', NULL, b'0' from person",
        "insert into ordnung (PERSON_FK, STIMME_FK) select person_pk, 2 from person",
        "insert into kategorie (fest_fk, opt_name, wertung) values (1, 'Tisch 1', 3)",
        "insert into gast (fest_fk, person_fk, id, name, vorname, punkte) "
        "select 2, person_pk, person_pk, name, vorname, 7 from person",
    };
    for (const QString &s : statements) {
        QString error;
        if (!db.exec(s, &error)) {
            qWarning("%s: %s", qPrintable(s), qPrintable(error));
            return false;
        }
    }
    return true;
}

void TestSicherung::roundTripKeepsEveryTable()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    const QStringList saved = contents(source.name());
    // No table is empty, so every one is compared with rows in it.
    for (const char *table : {"anrede", "gast", "geschenk", "kategorie", "nummer", "ordnung", "ort", "person", "rolle",
                              "stimme", "telefon"})
        QVERIFY2(source.count(QString::fromLatin1(table)) > 0, table);

    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(QFile(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFileDevice::Permissions());

    const QString target = TestServer::uniqueName("gwback");
    m_dropLater << target;
    QCOMPARE(run({"wiederherstellen", file, "--db", target}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    const QStringList restored = contents(target);
    QVERIFY(saved.size() > 40);
    QCOMPARE(restored, saved);
}

void TestSicherung::restoreRefuses_data()
{
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("non-empty without --force") << QString() << false << "ist nicht leer";
    QTest::newRow("not a dump, even with --force") << "drop table person;\n" << true << "keine Sicherung";
    QTest::newRow("missing file, even with --force") << "-" << true << "kann nicht gelesen werden";
}

// A refusal changes nothing: the target database keeps all its guests.
void TestSicherung::restoreRefuses()
{
    QFETCH(QString, fileText);
    QFETCH(bool, force);
    QFETCH(QString, errorPart);
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(fill(target));
    const QStringList before = contents(target.name());

    QString file = m_dir->filePath("sicherung.sql");
    QString err;
    if (fileText.isNull()) {
        TestDatabase other;
        REQUIRE_DB(other);
        QCOMPARE(run({"sichern", file, "--db", other.name()}, &err), 0);
    } else if (fileText == QLatin1String("-")) {
        file = m_dir->filePath("gibt-es-nicht.sql");
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fileText.toUtf8());
    }
    QStringList args{"wiederherstellen", file, "--db", target.name()};
    if (force)
        args << "--force";
    QCOMPARE(run(args, &err), 1);
    QVERIFY2(err.contains(errorPart), qPrintable(err));
    QCOMPARE(contents(target.name()), before);
}

void TestSicherung::forceReplacesContent()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(target.exec("insert into stimme (art_stimme) values ('nur im Ziel')"));
    const QString file = m_dir->filePath("gaeste.sql");
    QCOMPARE(run({"sichern", file, "--db", source.name()}), 0);
    QString err;
    QCOMPARE(run({"wiederherstellen", file, "--db", target.name(), "--force"}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(contents(target.name()), contents(source.name()));
}

void TestSicherung::startCli(QProcess &process, const QStringList &args, const QString &shellPrefix)
{
    QDir().mkpath(m_dir->filePath("tmp"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", m_dir->filePath("tmp"));
    process.setProcessEnvironment(env);
    const QStringList cliArgs = QStringList{"--user", "root"} + args;
    if (shellPrefix.isEmpty())
        process.start(QStringLiteral(GASTWERK_CLI), cliArgs);
    else
        process.start("bash", QStringList{"-c", shellPrefix + "; exec \"$0\" \"$@\"", GASTWERK_CLI} + cliArgs);
    QVERIFY(process.waitForStarted());
}

bool TestSicherung::waitForState(const QString &db, const QString &state)
{
    return TestServer::waitFor([&] {
        return TestServer::adminValue(QStringLiteral("select count(*) from information_schema.processlist where "
                                                     "state like '%1' and (db like '%2%' or info like '%%%2%%')")
                                          .arg(state, db)) != QLatin1String("0");
    });
}

QStringList TestSicherung::scratchDatabases(const QString &db)
{
    QStringList names;
    for (const char *kind : {"_neu_", "_alt_"}) {
        const QString found = TestServer::adminValue(
            QStringLiteral("select group_concat(schema_name) from information_schema.schemata where schema_name like '%1%2%'")
                .arg(db, QLatin1String(kind)));
        if (!found.isEmpty())
            names << found.split(',');
    }
    return names;
}

namespace {

// Sends signal to the first child of pid (the client tool gastwerk-cli runs).
bool signalChild(qint64 pid, int signal)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
    return !pids.value(0).isEmpty() && ::kill(pid_t(pids.value(0).toLongLong()), signal) == 0;
}

// A connection that holds LOCK TABLES person WRITE on db while it lives, so a
// dump waits half-way through, with part of the file written.
class TableLock
{
public:
    explicit TableLock(const QString &db, const QString &mode = QStringLiteral("WRITE"))
        : m_name(QStringLiteral("lock_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        con.setHostName(TestServer::host());
        con.setUserName(TestServer::user());
        con.setDatabaseName(db);
        locked = con.open() && QSqlQuery(con).exec(QStringLiteral("LOCK TABLES person ") + mode);
    }
    ~TableLock()
    {
        {
            QSqlDatabase con = QSqlDatabase::database(m_name, false);
            QSqlQuery(con).exec(QStringLiteral("UNLOCK TABLES"));
            con.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool locked = false;

private:
    QString m_name;
};

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(fehlt)");
}

} // namespace

void TestSicherung::backupFailureKeepsEarlierFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    // The file that takes no more names the system's reason.
    QTest::newRow("file size limit") << "ulimit"
                                     << "kann nicht ganz geschrieben werden: " +
                                            QString::fromLocal8Bit(std::strerror(EFBIG));
    QTest::newRow("no mariadb-dump on PATH") << "path" << "mariadb-dump ist nicht installiert";
    QTest::newRow("dump tool killed half-way") << "kill-tool" << "mariadb-dump wurde abgebrochen";
    QTest::newRow("program stopped half-way (SIGTERM)") << "sigterm" << "";
    QTest::newRow("program killed half-way (SIGKILL)") << "sigkill" << "";
}

// A backup that cannot be written whole is a failure: the earlier backup
// stays byte for byte, nothing is left in the folder or the temporary folder.
void TestSicherung::backupFailureKeepsEarlierFile()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    // Enough guests for a dump well beyond the file size limit of 40 KiB.
    QVERIFY(source.exec("insert into person (ort_fk, anrede_fk, name, bemerkung) "
                        "select 1, 1, concat('Gast ', seq), repeat('Bemerkung ', 30) from seq_1_to_600"));
    const QString folder = m_dir->filePath("sicherungen");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/gaeste.sql";
    const QByteArray earlier = "-- MariaDB dump der frueheren Sicherung\n-- Dump completed\n";
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }

    QProcess cli;
    const QStringList args{"sichern", file, "--db", source.name()};
    std::unique_ptr<TableLock> lock;
    if (how == "ulimit") {
        startCli(cli, args, "trap '' XFSZ; ulimit -f 40");
    } else if (how == "path") {
        QDir().mkpath(m_dir->filePath("leer"));
        startCli(cli, args, "PATH=" + m_dir->filePath("leer"));
    } else {
        lock = std::make_unique<TableLock>(source.name());
        QVERIFY(lock->locked);
        startCli(cli, args);
        QVERIFY2(waitForState(source.name(), "Waiting for table metadata lock"), "the dump never reached the lock");
        if (how == "kill-tool")
            QVERIFY(signalChild(cli.processId(), SIGKILL));
        else
            ::kill(pid_t(cli.processId()), how == "sigterm" ? SIGTERM : SIGKILL);
    }
    QVERIFY(cli.waitForFinished(60000));
    lock.reset();
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    if (message.isEmpty()) {
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(err.contains("Sicherung nicht geschrieben"), qPrintable(err));
        QVERIFY(!cli.readAllStandardOutput().contains("gesichert"));
    }
    QCOMPARE(readAll(file), earlier);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"gaeste.sql"});
    // The login never went to a file.
    QCOMPARE(QDir(m_dir->filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());

    // With the obstacle gone the same command writes a complete backup.
    QString errText;
    QCOMPARE(run(args, &errText), 0);
    QVERIFY(readAll(file).trimmed().endsWith("-- Dump completed"));
}

void TestSicherung::restoreFailureLeavesTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("client missing") << "path" << "mariadb ist nicht installiert";
    QTest::newRow("cut file") << "cut" << "unvollständig";
    QTest::newRow("dump names its database (USE)") << "databases" << "wählt in Zeile";
    QTest::newRow("dump alters a database by name") << "alter" << "wählt in Zeile";
    QTest::newRow("procedure the user may not create") << "rights" << "mariadb meldet:";
    QTest::newRow("a statement with a long value fails") << "long"
                                                         << "mariadb meldet: ERROR 1406";
    QTest::newRow("procedures allowed in the scratch database only") << "target-rights" << "dürfen keine";
    QTest::newRow("target table locked by another session: refused before the swap")
        << "locked" << "wird gerade von einer anderen Sitzung benutzt (Tabellen in Gebrauch: ";
    QTest::newRow("program stopped half-way (SIGTERM)") << "sigterm" << "";
    QTest::newRow("program killed half-way (SIGKILL)") << "sigkill" << "";
}

// --force on a database with guests: whatever goes wrong, the target keeps
// every table, row, view and procedure it had.
void TestSicherung::restoreFailureLeavesTarget()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(target.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Nur im Ziel')"));
    const QStringList before = contents(target.name());
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    QByteArray dump = readAll(file);
    const qsizetype end = dump.lastIndexOf("-- Dump completed");
    QVERIFY(end > 0);

    QStringList extra{"--force"};
    QByteArray savedPath;
    QString user;
    if (how == "cut") {
        dump = dump.left(dump.size() / 2);
    } else if (how == "databases") {
        QProcess tool;
        tool.start("mariadb-dump", {"--user=root", "--socket=" + qEnvironmentVariable("MYSQL_UNIX_PORT"),
                                    "--routines", "--databases", source.name()});
        QVERIFY(tool.waitForFinished(60000));
        dump = tool.readAllStandardOutput();
        QVERIFY(dump.contains("\nUSE `"));
    } else if (how == "alter") {
        dump.insert(end, "ALTER DATABASE " + Tdm_main::quoteIdentifier(source.name()).toUtf8() + " COMMENT 'x';\n");
    } else if (how == "rights") {
        user = TestServer::uniqueName("gwlim").left(30);
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost'").arg(user)));
        QVERIFY(TestServer::adminExec(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE VIEW, SHOW VIEW, "
                           "LOCK TABLES, REFERENCES, ALTER ROUTINE ON `gwt\\_%`.* TO '%1'@'localhost'")
                .arg(user)));
        extra << "--user" << user;
    } else if (how == "target-rights") {
        // Everything in the helper databases, all but CREATE ROUTINE in the target.
        user = TestServer::uniqueName("gwlim").left(30);
        const QString pattern = target.name().replace("_", "\\_");
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost'").arg(user)));
        QVERIFY(TestServer::adminExec(QStringLiteral("GRANT SET USER ON *.* TO '%1'@'localhost'").arg(user)));
        for (const QString &helper : {pattern + "\\_neu\\_%", pattern + "\\_alt\\_%"})
            QVERIFY(TestServer::adminExec(
                QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO '%2'@'localhost'").arg(helper, user)));
        QVERIFY(TestServer::adminExec(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE VIEW, SHOW VIEW, "
                           "LOCK TABLES, REFERENCES, ALTER ROUTINE ON `%1`.* TO '%2'@'localhost'")
                .arg(pattern, user)));
        extra << "--user" << user;
    } else if (how == "long") {
        // The client repeats a failed statement in full; the message keeps
        // the server's sentence only.
        dump.insert(end, "INSERT INTO `person` (`ort_fk`, `anrede_fk`, `name`) VALUES (1, 1, '" +
                             QByteArray(300000, 'x') + "');\n");
    } else if (how == "sigterm" || how == "sigkill") {
        // A statement that takes its time, so the program can be stopped while
        // the file is being played.
        dump.insert(end, "SELECT SLEEP(60);\n");
    }
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(dump);
    }

    const QStringList args = QStringList{"wiederherstellen", file, "--db", target.name()} + extra;
    if (how == "sigterm" || how == "sigkill") {
        QProcess cli;
        startCli(cli, args);
        QVERIFY2(waitForState(target.name(), "User sleep"), "the restore never reached the slow statement");
        ::kill(pid_t(cli.processId()), how == "sigterm" ? SIGTERM : SIGKILL);
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitStatus(), QProcess::CrashExit);
        QCOMPARE(QDir(m_dir->filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        TestServer::adminExec(QStringLiteral("KILL QUERY (select id from information_schema.processlist where "
                                             "state = 'User sleep' and info like 'SELECT SLEEP(60)' and db like '%1%' "
                                             "limit 1)")
                                  .arg(target.name()));
    } else {
        if (how == "path") {
            savedPath = qgetenv("PATH");
            QDir().mkpath(m_dir->filePath("leer"));
            qputenv("PATH", QFile::encodeName(m_dir->filePath("leer")));
        }
        std::unique_ptr<TableLock> lock;
        if (how == "locked") {
            lock = std::make_unique<TableLock>(target.name(), "READ");
            QVERIFY(lock->locked);
        }
        const int status = run(args, &err);
        lock.reset();
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
        QCOMPARE(status, 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY2(err.contains("Datenbank " + target.name() + " ist unverändert"), qPrintable(err));
        QVERIFY2(err.size() < 1000, qPrintable(err.left(2000)));
        QCOMPARE(scratchDatabases(target.name()), QStringList());
    }
    if (!user.isEmpty())
        QVERIFY(TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)));
    QCOMPARE(contents(target.name()), before);
    for (const QString &scratch : scratchDatabases(target.name()))
        m_dropLater << scratch;
}

void TestSicherung::restoreKeepsToItsDatabase_data()
{
    QTest::addColumn<bool>("sourceGone");
    QTest::addColumn<bool>("routinesRefused");
    QTest::newRow("saved database dropped since") << true << false;
    QTest::newRow("routines refused, saved database still there") << false << true;
}

// Routines made while their database had another character set: the dump
// switches the saved database's character set around each. A restore into
// another database must neither need the saved one nor change it.
void TestSicherung::restoreKeepsToItsDatabase()
{
    QFETCH(bool, sourceGone);
    QFETCH(bool, routinesRefused);
    QString sourceName;
    QString file = m_dir->filePath("gaeste.sql");
    QStringList saved;
    auto charset = [](const QString &db) {
        return TestServer::adminValue(QStringLiteral("select default_character_set_name from "
                                                     "information_schema.schemata where schema_name = '%1'")
                                          .arg(db));
    };
    {
        TestDatabase source(QStringLiteral("latin1"));
        REQUIRE_DB(source);
        QVERIFY(fill(source));
        sourceName = source.name();
        QVERIFY(TestServer::adminExec(QStringLiteral("ALTER DATABASE %1 CHARACTER SET utf8mb4")
                                          .arg(Tdm_main::quoteIdentifier(sourceName))));
        saved = contents(sourceName);
        QString err;
        QCOMPARE(run({"sichern", file, "--db", sourceName}, &err), 0);
        QVERIFY2(readAll(file).contains(QByteArray("\nALTER DATABASE `" + sourceName.toUtf8() + "` CHARACTER SET latin1")),
                 "the fixture no longer makes the dump switch character sets");
        if (!sourceGone) {
            TestDatabase target;
            REQUIRE_DB(target);
            const QStringList before = contents(target.name());
            QString user;
            QStringList extra;
            if (routinesRefused) {
                user = TestServer::uniqueName("gwlim").left(30);
                QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost'").arg(user)));
                QVERIFY(TestServer::adminExec(
                    QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE VIEW, "
                                   "SHOW VIEW, LOCK TABLES, REFERENCES, ALTER ROUTINE ON `gwt\\_%`.* TO "
                                   "'%1'@'localhost'")
                        .arg(user)));
                extra << "--user" << user;
            }
            const int status = run(QStringList{"wiederherstellen", file, "--db", target.name(), "--force"} + extra,
                                   &err);
            if (!user.isEmpty())
                QVERIFY(TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)));
            QCOMPARE(charset(sourceName), QStringLiteral("utf8mb4"));
            QCOMPARE(contents(sourceName), saved);
            QCOMPARE(status, 1);
            QVERIFY2(err.contains("Datenbank " + target.name() + " ist unverändert"), qPrintable(err));
            QCOMPARE(contents(target.name()), before);
            QCOMPARE(scratchDatabases(target.name()), QStringList());
            return;
        }
    }
    QCOMPARE(charset(sourceName), QString());
    const QString target = TestServer::uniqueName("gwback");
    m_dropLater << target;
    QString err;
    QCOMPARE(run({"wiederherstellen", file, "--db", target}, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(contents(target), saved);
    QCOMPARE(charset(sourceName), QString());
}

// A database that did not exist before a refused restore does not exist after it.
void TestSicherung::refusedRestoreMakesNoDatabase()
{
    TestDatabase source;
    REQUIRE_DB(source);
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    const QString target = TestServer::uniqueName("gwback");
    m_dropLater << target;
    // Everything in the helper databases, all but CREATE ROUTINE in the target.
    const QString user = TestServer::uniqueName("gwlim").left(30);
    const QString pattern = QString(target).replace("_", "\\_");
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost'").arg(user)));
    QVERIFY(TestServer::adminExec(QStringLiteral("GRANT SET USER ON *.* TO '%1'@'localhost'").arg(user)));
    for (const QString &helper : {pattern + "\\_neu\\_%", pattern + "\\_alt\\_%"})
        QVERIFY(TestServer::adminExec(
            QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO '%2'@'localhost'").arg(helper, user)));
    QVERIFY(TestServer::adminExec(
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, INDEX, CREATE VIEW, SHOW VIEW, "
                       "LOCK TABLES, REFERENCES, ALTER ROUTINE ON `%1`.* TO '%2'@'localhost'")
            .arg(pattern, user)));
    const int status = run({"wiederherstellen", file, "--db", target, "--user", user}, &err);
    QVERIFY(TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)));
    QCOMPARE(status, 1);
    QVERIFY2(err.contains("dürfen keine"), qPrintable(err));
    QCOMPARE(TestServer::adminValue(
                 QStringLiteral("select count(*) from information_schema.schemata where schema_name = '%1'").arg(target)),
             QStringLiteral("0"));
    QCOMPARE(scratchDatabases(target), QStringList());
}

// The restore's connection is killed after the tables were swapped, while it
// replaces the target's views: the old tables and views come back.
void TestSicherung::serverNameCarriesNoOptions_data()
{
    // A DB.ini edited by hand: a name that the client library would read as
    // a connection string of its own, here reaching the test server through
    // a socket nobody chose in the program.
    QTest::addColumn<QString>("server");
    QTest::newRow("semicolon") << "bogus.invalid;socket=SOCK";
    QTest::newRow("in a list") << "bogus.invalid,x;socket=SOCK";
}

void TestSicherung::serverNameCarriesNoOptions()
{
    QFETCH(QString, server);
    TestDatabase source;
    REQUIRE_DB(source);
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    const QString target = TestServer::uniqueName("gwinj");
    m_dropLater << target;

    DbSettings settings;
    settings.user = QStringLiteral("root");
    settings.name = target;
    settings.server = server.replace(QLatin1String("SOCK"), TestServer::socket());
    QString error;
    sicherung::Ziel ziel;
    QVERIFY(!sicherung::ziel(settings, target, &ziel, &error));
    QVERIFY2(error.endsWith(QStringLiteral("Anmeldung an Datenbank nicht möglich.")), qPrintable(error));
    QList<sicherung::Rest> reste;
    error.clear();
    QVERIFY(!sicherung::reste(settings, target, &reste, &error));
    QVERIFY(!error.isEmpty());
    error.clear();
    QVERIFY(!sicherung::wiederherstellen(settings, target, file, &error));
    QVERIFY2(error.contains(QStringLiteral("unverändert")), qPrintable(error));
    QCOMPARE(TestServer::adminValue(
                 QStringLiteral("select count(*) from information_schema.schemata where schema_name = '%1'").arg(target)),
             QStringLiteral("0"));
}

void TestSicherung::connectionKilledAfterSwapPutsTargetBack()
{
    if (onCluster())
        QSKIP("on a cluster node the restore's statements cannot be left waiting for a view in use and killed");
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    TestDatabase target;
    REQUIRE_DB(target);
    QVERIFY(target.exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Nur im Ziel')"));
    const QString id = Tdm_main::quoteIdentifier(target.name());
    // A view on no table: a transaction that read it keeps it from being
    // dropped, not the tables from being swapped.
    QVERIFY(TestServer::adminExec(QStringLiteral("CREATE VIEW %1.eins AS SELECT 1 AS x").arg(id)));
    const QStringList before = contents(target.name());
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);

    QProcess reader;
    reader.start("mariadb", {"--user=root", "--socket=" + qEnvironmentVariable("MYSQL_UNIX_PORT"), "--batch",
                             "--unbuffered"});
    QVERIFY(reader.waitForStarted());
    reader.write(QStringLiteral("BEGIN; SELECT * FROM %1.eins; SELECT 'gelesen';\n").arg(id).toUtf8());
    QByteArray read;
    QVERIFY(TestServer::waitFor([&] {
        reader.waitForReadyRead(10);
        read += reader.readAllStandardOutput();
        return read.contains("gelesen");
    }));
    QProcess cli;
    startCli(cli, {"wiederherstellen", file, "--db", target.name(), "--force"});
    // The restore's own statement on the view waits; other statements of
    // the restore may wait a moment too (the scratch databases are made
    // meanwhile), so the one to end is found by what it does.
    QString waiting;
    QVERIFY2(TestServer::waitFor([&] {
                 waiting = TestServer::adminValue(
                     QStringLiteral("select id from information_schema.processlist where state = 'Waiting for table "
                                    "metadata lock' and info like '%%VIEW%%' and (db like '%1%' or info like '%%%1%%') "
                                    "limit 1")
                         .arg(target.name()));
                 return !waiting.isEmpty();
             }),
             "the restore never waited for the view in use");
    QVERIFY(TestServer::adminExec("KILL CONNECTION " + waiting));
    reader.write("COMMIT;\n");
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(60000));
    QVERIFY(cli.waitForFinished(60000));
    err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(err.contains("Datenbank " + target.name() + " ist unverändert"), qPrintable(err));
    QCOMPARE(contents(target.name()), before);
    const QStringList left = scratchDatabases(target.name());
    m_dropLater << left;
    QCOMPARE(left, QStringList());
}

void TestSicherung::swapWithoutItsAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("target"); // guests, fresh (no database), empty (no tables)
    QTest::addColumn<bool>("backupTables");
    QTest::addColumn<QString>("outcome"); // restored, unchanged, unknown
    QTest::newRow("answer lost, target with guests") << "lost" << "guests" << true << "restored";
    QTest::newRow("answer lost, target never existed") << "lost" << "fresh" << true << "restored";
    QTest::newRow("answer lost, target without tables") << "lost" << "empty" << true << "restored";
    QTest::newRow("answer lost, backup without tables") << "lost" << "guests" << false << "restored";
    QTest::newRow("answer lost while the swap waits") << "lostwait" << "guests" << true << "unchanged";
    QTest::newRow("killed just before the swap") << "kill" << "guests" << true << "unchanged";
    QTest::newRow("killed while the swap waits") << "killwait" << "guests" << true << "unchanged";
    QTest::newRow("answer lost, server gone for the check") << "gone" << "guests" << true << "unknown";
    QTest::newRow("answer lost, server gone, target never existed") << "gone" << "fresh" << true << "unknown";
}

// The connection breaks at the RENAME TABLE that swaps the tables: the
// restore tells what it did, and the target, its views and routines, and
// the helper databases are what it says.
void TestSicherung::swapWithoutItsAnswer()
{
    QFETCH(QString, how);
    QFETCH(QString, target);
    QFETCH(bool, backupTables);
    QFETCH(QString, outcome);
    if ((how == "killwait" || how == "lostwait") && onCluster())
        QSKIP("on a cluster node the swap cannot be left waiting for a locked table and killed");
    // Seen on a loaded cluster node: the target read as before the swap and,
    // a moment later, as after it, with the cut-off session already gone.
    if (how == "gone" && onCluster())
        QSKIP("on a cluster node nothing tells when the swap of a session cut off at its RENAME has landed");
    QString source;
    std::unique_ptr<TestDatabase> filled;
    if (backupTables) {
        filled = std::make_unique<TestDatabase>();
        REQUIRE_DB(*filled);
        QVERIFY(fill(*filled));
        source = filled->name();
        const QString id = Tdm_main::quoteIdentifier(source);
        QVERIFY(TestServer::adminExec(
            QStringLiteral("CREATE VIEW %1.aus_sicherung AS SELECT name FROM %1.person").arg(id)));
        QVERIFY(TestServer::adminExec(
            QStringLiteral("CREATE PROCEDURE %1.sicherung_proc() SELECT 'gesichert'").arg(id)));
    } else {
        source = TestServer::uniqueName("gwleer");
        m_dropLater << source;
        const QString id = Tdm_main::quoteIdentifier(source);
        QVERIFY(TestServer::adminExec("CREATE DATABASE " + id));
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE VIEW %1.nur_sicht AS SELECT 1 AS x").arg(id)));
    }
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source}, &err), 0);
    const QStringList wanted = contents(source);

    std::unique_ptr<TestDatabase> kept;
    QString name;
    if (target == "guests") {
        kept = std::make_unique<TestDatabase>();
        REQUIRE_DB(*kept);
        name = kept->name();
        QVERIFY(kept->exec("insert into person (ort_fk, anrede_fk, name) values (1, 1, 'Nur im Ziel')"));
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE VIEW %1.im_ziel AS SELECT 2 AS y")
                                          .arg(Tdm_main::quoteIdentifier(name))));
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE PROCEDURE %1.ziel_proc() SELECT 'alt'")
                                          .arg(Tdm_main::quoteIdentifier(name))));
    } else {
        name = TestServer::uniqueName("gwziel");
        m_dropLater << name;
        if (target == "empty")
            QVERIFY(TestServer::adminExec("CREATE DATABASE " + Tdm_main::quoteIdentifier(name)));
    }
    const QStringList before = contents(name);

    bool hooked = false;
    std::unique_ptr<TableLock> lock;
    sicherung::vorTausch = [&](const QSqlDatabase &db) {
        // Locked after the restore looked whether anyone uses the target,
        // just before its swap: the swap then waits for the lock.
        if (how == "killwait" || how == "lostwait") {
            lock = std::make_unique<TableLock>(name, "READ");
            if (!lock->locked)
                return;
        }
        QSqlQuery q(db);
        const QString self = q.exec("select connection_id()") && q.next() ? q.value(0).toString() : QString();
        if (how == "kill") {
            hooked = !self.isEmpty() && TestServer::adminExec("KILL CONNECTION " + self);
        } else if (how == "killwait") {
            // Killed from outside while the RENAME waits for the locked table.
            hooked = !self.isEmpty() &&
                     QProcess::startDetached("sh", {"-c", "sleep 2; mariadb --user=root --socket=\"$MYSQL_UNIX_PORT\" "
                                                          "-e 'KILL CONNECTION " +
                                                              self + "'"});
        } else {
            hooked = loseNextAnswer(db);
            if (how == "gone") { // and no new connection reaches the server
                QSqlDatabase same = db;
                same.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_dir->filePath("kein.sock"));
            }
        }
    };
    auto aus = qScopeGuard([] { sicherung::vorTausch = nullptr; });
    const QStringList args{"wiederherstellen", file, "--db", name, "--force"};
    const int status = run(args, &err);
    lock.reset();
    QVERIFY(hooked);
    const QStringList left = scratchDatabases(name);
    m_dropLater << left;
    if (outcome == "restored") {
        QVERIFY2(status == 0, qPrintable(err));
        QCOMPARE(contents(name), wanted);
        QCOMPARE(left, QStringList());
    } else if (outcome == "unchanged") {
        QCOMPARE(status, 1);
        QVERIFY2(err.contains("Datenbank " + name + " ist unverändert"), qPrintable(err));
        QCOMPARE(contents(name), before);
        QCOMPARE(left, QStringList());
    } else {
        QCOMPARE(status, 1);
        QVERIFY2(err.contains("nicht bekannt"), qPrintable(err));
        QVERIFY2(!err.contains("unverändert"), qPrintable(err));
        // Either nothing was swapped or the backup's tables are in, and the
        // old tables lie where the message says (the views and routines
        // cannot follow without the server).
        const auto names = [](const QString &db) {
            return TestServer::adminValue(QStringLiteral("select group_concat(name order by name) from %1.person")
                                              .arg(Tdm_main::quoteIdentifier(db)));
        };
        const QString now = names(name);
        QVERIFY2(now == names(source) || now == (target == "fresh" ? QString() : QStringLiteral("Nur im Ziel")),
                 qPrintable(now));
        for (const QString &db : left)
            if (err.contains(db)) {
                QVERIFY2(db.contains("_alt_"), qPrintable(err));
                QVERIFY2(contents(db).join('\n').contains("Nur im Ziel"), qPrintable(err));
            }
        if (target == "fresh")
            QVERIFY2(!err.contains("_alt_"), qPrintable(err));
    }
}

// A restore killed half-way leaves its scratch database full of guests: the
// next restore names it, aufraeumen removes it, and neither touches the
// scratch database of a restore that still runs.
void TestSicherung::leftoversOfKilledRestoresAreNamedAndRemoved()
{
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    const qint64 guests = source.count("person");
    const QString target = TestServer::uniqueName("gwrest");
    m_dropLater << target;
    const QString file = m_dir->filePath("gaeste.sql");
    const QString slow = m_dir->filePath("langsam.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    {
        QByteArray dump = readAll(file);
        dump.insert(dump.lastIndexOf("-- Dump completed"), "SELECT SLEEP(60);\n");
        QFile f(slow);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(dump);
    }
    auto scratchOf = [&](const QStringList &before) {
        QStringList now = scratchDatabases(target);
        for (const QString &old : before)
            now.removeAll(old);
        return now;
    };
    auto sleeping = [&](const QString &scratch) {
        return TestServer::adminValue(QStringLiteral("select id from information_schema.processlist where "
                                                     "state = 'User sleep' and db = '%1'")
                                          .arg(scratch));
    };
    auto cleanup = [&](QString *out) {
        QString errText;
        QTextStream o(out), e(&errText);
        NoInput in;
        const int status = runCli({"gastwerk-cli", "--user", "root", "aufraeumen", "--db", target}, o, e, in);
        o.flush();
        return status;
    };

    // Restore A is killed while its scratch database holds every guest.
    QProcess a;
    startCli(a, {"wiederherstellen", slow, "--db", target});
    QVERIFY2(waitForState(target, "User sleep"), "restore A never reached the slow statement");
    const QStringList leftA = scratchOf({});
    QCOMPARE(leftA.size(), 1);
    m_dropLater << leftA;
    ::kill(pid_t(a.processId()), SIGKILL);
    QVERIFY(a.waitForFinished(60000));
    TestServer::adminExec("KILL QUERY " + sleeping(leftA.at(0)));
    // The server frees the killed restore's lock once it sees the connection gone.
    const QString lockFree = QStringLiteral("select is_used_lock('gastwerk:%1') is null").arg(leftA.at(0));
    for (int i = 0; i < 600 && TestServer::adminValue(lockFree) != "1"; ++i)
        QTest::qWait(50);
    QCOMPARE(TestServer::adminValue(lockFree), "1");

    // Restore B runs, waiting in its scratch database.
    QProcess b;
    startCli(b, {"wiederherstellen", slow, "--db", target});
    auto stopB = qScopeGuard([&] {
        b.kill();
        b.waitForFinished(60000);
    });
    QStringList runningB;
    for (int i = 0; i < 600 && (runningB = scratchOf(leftA)).isEmpty(); ++i)
        QTest::qWait(50);
    QCOMPARE(runningB.size(), 1);
    m_dropLater << runningB;
    QVERIFY2(waitForState(runningB.at(0), "User sleep"), "restore B never reached the slow statement");

    // The next restore names A's leftover only; aufraeumen removes it only.
    QCOMPARE(run({"wiederherstellen", file, "--db", target}, &err), 0);
    QVERIFY2(err.contains(sicherung::resteHinweis({{leftA.at(0), guests}})), qPrintable(err));
    QVERIFY2(err.contains("(" + QString::number(guests) + " Gäste)"), qPrintable(err));
    QVERIFY2(!err.contains(runningB.at(0)), qPrintable(err));
    QString out;
    QCOMPARE(cleanup(&out), 0);
    QCOMPARE(out.trimmed(), sicherung::resteEntfernt({{leftA.at(0), guests}}));
    QCOMPARE(scratchDatabases(target), runningB);
    QVERIFY(TestServer::adminValue("select count(*) from `" + runningB.at(0) + "`.person").toInt() > 0);

    // Once B is killed too, its scratch database is a leftover like A's.
    b.kill();
    QVERIFY(b.waitForFinished(60000));
    TestServer::adminExec("KILL QUERY " + sleeping(runningB.at(0)));
    const QString gone = QStringLiteral("select count(*) from information_schema.processlist where db = '%1' or "
                                        "is_used_lock('gastwerk:%1') is not null")
                             .arg(runningB.at(0));
    for (int i = 0; i < 600 && TestServer::adminValue(gone) != "0"; ++i)
        QTest::qWait(50);
    out.clear();
    QCOMPARE(cleanup(&out), 0);
    QCOMPARE(out.trimmed(), sicherung::resteEntfernt({{runningB.at(0), guests}}));
    QCOMPARE(scratchDatabases(target), QStringList());
    QCOMPARE(TestServer::adminValue("select count(*) from `" + target + "`.person"), QString::number(guests));
}

// A database a user made whose name only looks like a scratch database (a
// dated copy) is nobody's leftover: neither named nor removed.
void TestSicherung::ownDatabasesOfTheScratchFormStay_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("dated copy") << "_alt_20260612";
    QTest::newRow("hex word") << "_neu_0badcafe";
}

void TestSicherung::ownDatabasesOfTheScratchFormStay()
{
    QFETCH(QString, suffix);
    TestDatabase source;
    REQUIRE_DB(source);
    QVERIFY(fill(source));
    const QString target = TestServer::uniqueName("gwrest");
    const QString own = target.left(40) + suffix;
    m_dropLater << target << own;
    const QString file = m_dir->filePath("gaeste.sql");
    QString err;
    QCOMPARE(run({"sichern", file, "--db", source.name()}, &err), 0);
    QCOMPARE(run({"wiederherstellen", file, "--db", own}, &err), 0);
    const QStringList before = contents(own);
    QVERIFY(TestServer::adminValue("select count(*) from `" + own + "`.person").toInt() > 0);

    QCOMPARE(run({"wiederherstellen", file, "--db", target}, &err), 0);
    QVERIFY2(!err.contains(own), qPrintable(err));
    QString out, errText;
    {
        QTextStream o(&out), e(&errText);
        NoInput in;
        QCOMPARE(runCli({"gastwerk-cli", "--user", "root", "aufraeumen", "--db", target}, o, e, in), 0);
    }
    QCOMPARE(out.trimmed(), sicherung::resteEntfernt({}));
    QCOMPARE(contents(own), before);
}

QTEST_GUILESS_MAIN(TestSicherung)
#include "tst_sicherung.moc"
