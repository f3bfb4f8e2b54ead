/*
 * Starts real MariaDB servers below a throwaway folder and looks at them from outside: through the
 * socket, the pid file, the error log and the process table. init() makes a fresh base folder for
 * each test, and cleanup() stops a server that still runs there before the folder is deleted. The
 * free helper functions read what a server left behind, so a test can compare it with what start()
 * reports. One test goes through the command line program in separate processes, another puts a
 * script in the place of systemd-run. The data-driven tests set up one obstacle or one server name
 * per row and check the outcome for it.
 */
#include "fake_messages.h"
#include "platform/private_server.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

// The user's private server, started for real in temporary folders: once,
// reused, stopped; two starts at once; and every way a start fails, with
// what the user is told.
class TestPrivateServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsDetachedPrivateDurableThenReusesAndStops();
    void twoStartsAtOnceStartOneServer();
    void runsAsUnitOfTheUserManagerWhereOneAnswers_data();
    void runsAsUnitOfTheUserManagerWhereOneAnswers();
    void failedStartsTellWhatToDo_data();
    void failedStartsTellWhatToDo();
    void onlyLocalhostWithoutGivenSocketNamesIt_data();
    void onlyLocalhostWithoutGivenSocketNamesIt();

private:
    // init() does not create this folder, so a test decides whether start() meets no folder, an
    // existing one or a damaged one.
    QString serverFolder() const { return m_base->path() + QStringLiteral("/srv"); }
    // Deletes the whole tree when it is reset, so the server working in it has to be stopped
    // first.
    std::unique_ptr<QTemporaryDir> m_base;
    // MYSQL_UNIX_PORT as it was before the test. The variable holds for the whole process, and
    // some tests unset or replace it.
    QByteArray m_savedSocket;
};

namespace {

// Runs one statement as root and returns the first column of the first row. A statement without
// rows, such as CREATE DATABASE, gives an empty string, and so does one that fails. A failed login
// comes back as text, so the comparison in the test fails with the reason in view.
QString queryOn(const QString &socket, const QString &sql)
{
    QString value;
    {
        // The inner block ends the life of db and query before removeDatabase(), since Qt wants no
        // handle left on a connection that is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("probe"));
        // For this name the client library uses the Unix socket. An address would mean TCP, and
        // the server here runs without networking.
        db.setHostName(QStringLiteral("localhost"));
        db.setUserName(QStringLiteral("root"));
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0).toString();
        } else {
            value = QStringLiteral("no login: ") + db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return value;
}

// Counts the start messages in the error log. A missing log counts as 0, so a check for exactly 1
// also shows that the log was written.
int serverStarts(const QString &folder)
{
    QFile log(private_server::Place{folder}.errorLog());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return int(log.readAll().count("Starting MariaDB"));
}

// Gives 0 for a missing file and for one without a number, because toLongLong() returns 0 for text
// it cannot read. A usable pid file therefore shows as a value above 0.
qint64 pidOf(const QString &folder)
{
    QFile file(private_server::Place{folder}.pidFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// The fourth field of /proc/PID/stat: the parent.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold blanks or parentheses, so
    // splitting starts behind the last one. From "812 (my prog) S 1 812" remains "S 1 812", and
    // index 1 gives the parent 1.
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

} // namespace

void TestPrivateServer::init()
{
    // The path is kept short because the socket lies below it, and a Unix socket path has room for
    // only about a hundred bytes.
    m_base = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/gw-ps-XXXXXX"));
    QVERIFY(m_base->isValid());
    // The parent is open to everyone, as a home folder often is.
    QFile::setPermissions(m_base->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_savedSocket = qgetenv("MYSQL_UNIX_PORT");
}

void TestPrivateServer::cleanup()
{
    // Runs after a failed test too, so no server process is left over. It has to come before
    // m_base.reset(), which would delete the data under a running server.
    private_server::stop(serverFolder());
    if (!m_savedSocket.isEmpty())
        qputenv("MYSQL_UNIX_PORT", m_savedSocket);
    m_base.reset();
}

// Follows one folder through a first start over leftovers, reuse, a kill, a restart and an orderly
// stop. The parts build on each other: pid and socket of the first start are the measure for the
// later ones.
void TestPrivateServer::startsDetachedPrivateDurableThenReusesAndStops()
{
    // An existing folder as the default mode left it, with a stale pid file
    // whose number belongs to another program (this test).
    QVERIFY(QDir().mkpath(serverFolder()));
    ::chmod(QFile::encodeName(serverFolder()).constData(), 0755);
    QFile stale(private_server::Place{serverFolder()}.pidFile());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(qint64(::getpid())));
    stale.close();
    // The number in the file belongs to a live process, so isRunning() must look at more than
    // whether such a process exists.
    QVERIFY(!private_server::isRunning(serverFolder()));
    // The remains of a first start killed while it made the system tables.
    QVERIFY(QDir().mkpath(serverFolder() + "/data.neu/mysql"));

    // A temporary table of another server in the system's temporary folder:
    // a server start removes every such file of the folder it uses.
    const QString systemTmp = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    // The name has the form of the server's own temporary tables. The pid in it keeps several runs
    // of this test apart.
    QFile otherServersTable(systemTmp + "/#sql-temptable-gastwerk-" + QString::number(::getpid()) + "-1-1.MAI");
    QVERIFY(otherServersTable.open(QIODevice::WriteOnly));
    otherServersTable.close();

    private_server::Options options;
    options.folder = serverFolder();
    // Asks for the plain detached start, so the result does not hang on a service manager in the
    // session.
    options.userManager = false;
    const private_server::Outcome first = private_server::start(options);
    QVERIFY2(first.ok(), qPrintable(first.message + '\n' + first.details));
    QVERIFY(first.launched);
    // Kept in a variable so the file can be removed at once. The checks return from the function
    // when they fail and would leave it in the shared folder.
    const bool survived = otherServersTable.exists();
    otherServersTable.remove();
    QVERIFY(survived);
    QCOMPARE(queryOn(first.socket, "select @@tmpdir"), serverFolder() + "/tmp");
    QCOMPARE(first.socket, serverFolder() + "/mysqld.sock");
    QVERIFY(private_server::isRunning(serverFolder()));
    QVERIFY(private_server::answers(first.socket));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(serverFolder()).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits. The folder was 0755 before and
    // its parent is open too, so 0700 must come from start().
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // 1 makes the server flush its log to disk at every commit. This is what a start gives when
    // the options do not ask for the faster mode.
    QCOMPARE(queryOn(first.socket, "select @@innodb_flush_log_at_trx_commit"), "1");
    QCOMPARE(queryOn(first.socket, "select @@skip_networking"), "1");
    // Detached: the server is no child of the program that started it.
    const qint64 pid = pidOf(serverFolder());
    QVERIFY(pid > 0);
    QVERIFY(parentOf(pid) != qint64(::getpid()));

    // Same options, running server. The unchanged pid and the single start in the log prove the
    // reuse, which the launched flag alone would only claim.
    const private_server::Outcome second = private_server::start(options);
    QVERIFY(second.ok());
    QVERIFY(!second.launched);
    QCOMPARE(second.socket, first.socket);
    QCOMPARE(pidOf(serverFolder()), pid);
    QCOMPARE(serverStarts(serverFolder()), 1);
    QVERIFY(!QFile::exists(serverFolder() + "/data.neu"));

    // A server that was killed is started anew and recovers its data.
    QVERIFY(queryOn(first.socket, "create database kept").isEmpty());
    // SIGKILL cannot be caught, so the server gets no chance to close its files or to remove its
    // pid file and socket. The next start meets all of that.
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    // kill() only sends the signal, so the check is repeated until the process is gone or the time
    // limit of QTRY_VERIFY is over.
    QTRY_VERIFY(!private_server::isRunning(serverFolder()));
    const private_server::Outcome afterKill = private_server::start(options);
    QVERIFY2(afterKill.ok(), qPrintable(afterKill.message + '\n' + afterKill.details));
    QVERIFY(afterKill.launched);
    QVERIFY(pidOf(serverFolder()) != pid);
    // Gives 1 only if the new process works on the old data. A freshly made data folder would give
    // 0.
    QCOMPARE(queryOn(first.socket, "select count(*) from information_schema.schemata where schema_name = 'kept'"), "1");

    QVERIFY(private_server::stop(serverFolder()).ok());
    QVERIFY(!private_server::isRunning(serverFolder()));
    QVERIFY(!private_server::answers(first.socket, 200));
    // A clean shutdown, not a crash the next start would have to recover.
    QVERIFY(
        private_server::lastLines(private_server::Place{serverFolder()}.errorLog(), 5).contains("Shutdown complete"));
}

// Lets two processes race for a folder that does not exist yet, so both find neither data nor
// server. Both must succeed and name the same socket, while the log shows a single start.
void TestPrivateServer::twoStartsAtOnceStartOneServer()
{
    const QStringList arguments{"server", "start", "--ordner", serverFolder(), "--schnell"};
    QProcess a;
    QProcess b;
    a.start(GASTWERK_CLI, arguments);
    b.start(GASTWERK_CLI, arguments);
    // The limit is generous because a start in a new folder makes the system tables first.
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    const QString socket = serverFolder() + "/mysqld.sock";
    // The path must be the whole output, both from the process that launched the server and from
    // the one that found it.
    QCOMPARE(QString::fromLocal8Bit(a.readAllStandardOutput()).trimmed(), socket);
    QCOMPARE(QString::fromLocal8Bit(b.readAllStandardOutput()).trimmed(), socket);
    QCOMPARE(serverStarts(serverFolder()), 1);
    // The effect of --schnell: with 2 the log is written at each commit but flushed to disk only
    // about once a second, so a power cut can cost the latest commits.
    QCOMPARE(queryOn(socket, "select @@innodb_flush_log_at_trx_commit"), "2");

    QProcess status;
    status.start(GASTWERK_CLI, {"server", "status", "--ordner", serverFolder()});
    QVERIFY(status.waitForFinished(30000));
    QCOMPARE(status.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(status.readAllStandardOutput()).trimmed(), "läuft: " + socket);

    QProcess stop;
    stop.start(GASTWERK_CLI, {"server", "stopp", "--ordner", serverFolder()});
    QVERIFY(stop.waitForFinished(120000));
    QCOMPARE(stop.exitCode(), 0);
    QVERIFY(!private_server::isRunning(serverFolder()));
    status.start(GASTWERK_CLI, {"server", "status", "--ordner", serverFolder()});
    QVERIFY(status.waitForFinished(30000));
    // The exit code alone tells the states apart: 0 while the server runs, 3 when it does not.
    QCOMPARE(status.exitCode(), 3);
}

void TestPrivateServer::runsAsUnitOfTheUserManagerWhereOneAnswers_data()
{
    // Becomes the exit status of the fake systemd-run. With 0 it runs the command; with 1 it
    // leaves before that, and start() has to launch the server by itself.
    QTest::addColumn<int>("managerStatus");
    QTest::newRow("the manager starts the unit") << 0;
    QTest::newRow("the manager refuses: detached start") << 1;
}

// Both rows expect a server that was launched once. The arguments noted by the script then show
// that the manager was asked, even where it refused.
void TestPrivateServer::runsAsUnitOfTheUserManagerWhereOneAnswers()
{
    QFETCH(int, managerStatus);
    // A session with a service manager: its socket in XDG_RUNTIME_DIR, and a
    // systemd-run that notes its arguments and, when it accepts, runs the
    // command in a session of its own as the manager would.
    const QString runtime = m_base->path() + "/run";
    QVERIFY(QDir().mkpath(runtime + "/systemd"));
    // A plain empty file is enough, since the fake systemd-run never connects to it.
    QFile managerSocket(runtime + "/systemd/private");
    QVERIFY(managerSocket.open(QIODevice::WriteOnly));
    managerSocket.close();
    const QString bin = m_base->path() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    QFile script(bin + "/systemd-run");
    QVERIFY(script.open(QIODevice::WriteOnly));
    // %1 becomes the base folder and both %2 the status. The arguments are written one per line
    // before the exit, so the refusing row leaves them too. The loop drops everything up to and
    // including "--"; what remains is the server's command line, which setsid and & let outlive
    // the script.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > %1/args\n"
                                "[ %2 -eq 0 ] || exit %2\n"
                                "while [ \"$1\" != -- ]; do shift; done; shift\n"
                                "setsid \"$@\" </dev/null >/dev/null 2>&1 &\n")
                     .arg(m_base->path())
                     .arg(managerStatus)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    private_server::Options options;
    options.folder = serverFolder();
    // The script's folder comes first, so its systemd-run is found before a real one. The usual
    // path follows because mariadbd is found there.
    options.searchPath = QStringList{bin} + private_server::defaultSearchPath();
    const private_server::Outcome outcome = private_server::start(options);
    // Put back before the checks, which return from the function when they fail.
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QVERIFY2(outcome.ok(), qPrintable(outcome.message + '\n' + outcome.details));
    QVERIFY(outcome.launched);
    // Holds for the refusing row as well: the refused unit and the detached start after it must
    // not add up to two.
    QCOMPARE(serverStarts(serverFolder()), 1);

    QFile args(m_base->path() + "/args");
    QVERIFY(args.open(QIODevice::ReadOnly));
    const QStringList asked = QString::fromLocal8Bit(args.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(asked.mid(0, 3), (QStringList{"--user", "--quiet", "--collect"}));
    QVERIFY(asked.value(3).startsWith("--unit=gastwerk-mariadb-"));
    // Logging out stops the unit with SIGTERM; the server gets time to shut down.
    QVERIFY(asked.contains("--property=TimeoutStopSec=300"));
    // The entry behind "--" is the program to run. Without "--" indexOf() gives -1, the entry
    // looked at is "--user", and the comparison fails as it should.
    QCOMPARE(asked.value(asked.indexOf("--") + 1), private_server::findProgram({"mariadbd"}, options.searchPath));
    QVERIFY(asked.contains("--socket=" + serverFolder() + "/mysqld.sock"));
    QVERIFY(private_server::stop(serverFolder()).ok());
}

void TestPrivateServer::failedStartsTellWhatToDo_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("failure");
    // Part of the German message. The full text is compared later with the one in the error box.
    QTest::addColumn<QString>("said");
    // True only for the row in which a server was launched and could write a log.
    QTest::addColumn<bool>("logInDetails");
    // The enum values travel as int, so their type need not be known to Qt's meta types.
    const int noProgram = int(private_server::Failure::NoServerProgram);
    const int notPrivate = int(private_server::Failure::NotPrivate);
    const int noStart = int(private_server::Failure::DoesNotStart);
    QTest::newRow("no mariadbd on the search path") << "nobin" << noProgram << "mariadb-server-core" << false;
    QTest::newRow("folder cannot be made") << "file" << notPrivate << "kann nicht privat gemacht werden" << false;
    QTest::newRow("folder of another owner") << "owner" << notPrivate << "kann nicht privat gemacht werden" << false;
    QTest::newRow("server does not come up") << "broken" << noStart << "startet nicht" << true;
}

// Sets up one obstacle and checks the failure twice: as the outcome of start(), then through
// prepareConnection(), which meets the same obstacle again and has to tell the user the same.
void TestPrivateServer::failedStartsTellWhatToDo()
{
    QFETCH(QString, kind);
    QFETCH(int, failure);
    QFETCH(QString, said);
    QFETCH(bool, logInDetails);

    private_server::Options options;
    options.folder = serverFolder();
    options.userManager = false;
    if (kind == "nobin") {
        // A search path that holds everything but the server programs.
        const QString bin = m_base->path() + "/bin";
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::link("/usr/bin/true", bin + "/true"));
        options.searchPath = {bin};
    } else if (kind == "file") {
        // Where the folder should be, its parent is a plain file.
        QFile file(m_base->path() + "/blocked");
        QVERIFY(file.open(QIODevice::WriteOnly));
        options.folder = m_base->path() + "/blocked/srv";
    } else if (kind == "owner") {
        if (::getuid() != 0)
            QSKIP("needs root to give the folder to another account");
        QVERIFY(QDir().mkpath(serverFolder()));
        QCOMPARE(::chown(QFile::encodeName(serverFolder()).constData(), 65534, 65534), 0);
    } else {
        // System tables that are not there: the server gives up on start.
        QVERIFY(QDir().mkpath(serverFolder() + "/data/mysql"));
    }

    const private_server::Outcome outcome = private_server::start(options);
    QCOMPARE(int(outcome.failure), failure);
    QVERIFY2(outcome.message.contains(said), qPrintable(outcome.message));
    QVERIFY(!private_server::isRunning(options.folder));
    if (logInDetails) {
        // The log's own last lines, with the server's reason in them.
        QVERIFY2(outcome.details.contains("[ERROR]"), qPrintable(outcome.details));
        // The details are exactly what lastLines() gives when no count is named.
        QCOMPARE(outcome.details, private_server::lastLines(private_server::Place{options.folder}.errorLog()));
    }

    // The program shows the same as one error box, the log in its details.
    qunsetenv("MYSQL_UNIX_PORT");
    // Has to exist before the call so that it catches the boxes raised there.
    FakeMessages messages;
    QVERIFY(!private_server::prepareConnection("localhost", options));
    QCOMPARE(messages.boxes().size(), 1);
    QCOMPARE(messages.boxes().first().kind, msg::Kind::Error);
    QCOMPARE(messages.boxes().first().text, outcome.message);
    QCOMPARE(messages.boxes().first().details.isEmpty(), !logInDetails);
    // After a failed start the variable must not name a socket where nothing answers, because
    // later connections of this process would follow it.
    QVERIFY(qgetenv("MYSQL_UNIX_PORT").isEmpty());
}

void TestPrivateServer::onlyLocalhostWithoutGivenSocketNamesIt_data()
{
    // The rows with true show that case and surrounding blanks do not matter and that an empty
    // name counts as localhost. A socket given from outside means another server even for
    // localhost, and a numeric address asks for the network.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("givenSocket");
    QTest::addColumn<bool>("names");
    QTest::newRow("localhost") << "localhost" << QByteArray() << true;
    QTest::newRow("Localhost, blanks") << " Localhost " << QByteArray() << true;
    QTest::newRow("empty") << "" << QByteArray() << true;
    QTest::newRow("socket given") << "localhost" << QByteArray("/run/mysqld/mysqld.sock") << false;
    QTest::newRow("network address") << "127.0.0.1" << QByteArray() << false;
    QTest::newRow("other host") << "db.example.org" << QByteArray() << false;
}

void TestPrivateServer::onlyLocalhostWithoutGivenSocketNamesIt()
{
    QFETCH(QString, server);
    QFETCH(QByteArray, givenSocket);
    QFETCH(bool, names);
    if (givenSocket.isEmpty())
        qunsetenv("MYSQL_UNIX_PORT");
    else
        qputenv("MYSQL_UNIX_PORT", givenSocket);
    QCOMPARE(private_server::namesPrivateServer(server), names);
    // The checks below expect that nothing is started, which holds only for the other servers.
    if (names)
        return;
    // Another server is left alone: nothing started, nothing changed.
    FakeMessages messages;
    private_server::Options options;
    options.folder = serverFolder();
    // Returns true although there was nothing to do, so the caller goes on and connects.
    QVERIFY(private_server::prepareConnection(server, options));
    QVERIFY(messages.boxes().isEmpty());
    QVERIFY(!QFile::exists(serverFolder()));
    // An unset variable reads as an empty array, so this also covers the rows without a given
    // socket.
    QCOMPARE(qgetenv("MYSQL_UNIX_PORT"), givenSocket);
}

// Runs without a display; the message boxes end up in FakeMessages.
QTEST_GUILESS_MAIN(TestPrivateServer)
#include "tst_private_server.moc"
