// Sharing the private server with helpers, for real: a private server of the
// test shares on a loopback address, helpers invited at each level connect
// with their invitation through the program and through the mariadb client.
#include "app/f_main.h"
#include "app/sicherung_befehle.h"
#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "data/helfer.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "db/sicherung.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "fake_mysql_server.h"
#include "platform/private_server.h"
#include "platform/sharing.h"
#include "teilen_fixture.h"
#include "test_env.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

namespace {

// The SQL in the tests spells this name out as "fest.", so both have to change together.
const QString schema = QStringLiteral("fest");

struct ClientResult
{
    int status = -1;
    QString output;
};

// The mariadb client as a helper on another computer would run it.
ClientResult client(const QStringList &connection, const QString &password, const QString &sql)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The client takes the password from the environment, so it neither asks for one nor shows it
    // among its arguments.
    env.insert("MYSQL_PWD", password);
    // initTestCase() sets this to the private server's socket, which a helper on another computer
    // would not have.
    env.remove("MYSQL_UNIX_PORT");
    process.setProcessEnvironment(env);
    // Error text and results arrive in one stream, so output holds the reason when a statement is
    // refused.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // --no-defaults works only as the first argument; it keeps the option files of this machine
    // out of the test. -N leaves out the column names.
    process.start("mariadb", QStringList{"--no-defaults", "--connect-timeout=10"} << connection << "-N"
                                                                                  << "-e" << sql);
    if (!process.waitForFinished(30000))
        process.kill();
    // A client ended by a signal has no exit code of its own; -1 keeps it from passing as a
    // success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll()).trimmed()};
}

// Nobody but the owner may read or write it.
bool ownerOnly(const QString &file)
{
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A missing file gives false, so a key that was never written does not count as private.
    return QFile::exists(file) && (QFile::permissions(file) & others) == 0;
}

// Runs openssl in folder; false, with its output as a warning, when it fails.
bool runOpenssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.start("openssl", arguments);
    const bool ok =
        process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning() << "openssl" << arguments << process.readAll();
    return ok;
}

// An authority of a stranger and a certificate it made for address, as a
// stranger would to send an invitation of its own; the authority's text.
QByteArray strangersCertificate(const QString &folder, const QString &address)
{
    auto openssl = [&](const QStringList &arguments) { return runOpenssl(folder, arguments); };
    const QStringList curve{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(folder + "/ext.cnf");
    if (!QDir().mkpath(folder) || !ext.open(QIODevice::WriteOnly) ||
        ext.write(QString("subjectAltName=IP:%1\nbasicConstraints=CA:FALSE\n").arg(address).toUtf8()) < 0)
        return {};
    ext.close();
    if (!openssl(QStringList{"req", "-x509"} << curve
                                             << QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
                                                            "-subj", "/CN=Fremd", "-addext",
                                                            "basicConstraints=critical,CA:TRUE"}) ||
        !openssl(QStringList{"req"} << curve
                                    << QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                                   "/CN=" + address}) ||
        !openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "1",
                  "-days", "30", "-extfile", "ext.cnf", "-out", "server.pem"}))
        return {};
    QFile ca(folder + "/ca.pem");
    return ca.open(QIODevice::ReadOnly) ? ca.readAll() : QByteArray();
}

// A certificate and key for name, signed by the authority of folder
// authority (another name than the server's own: a stranger who got hold of
// a certificate of the same authority).
bool certificateOf(const QString &authority, const QString &folder, const QString &name)
{
    const sharing::Certificates ca{authority};
    auto openssl = [&](const QStringList &arguments) { return runOpenssl(folder, arguments); };
    QFile ext(folder + "/ext.cnf");
    if (!QDir().mkpath(folder) || !ext.open(QIODevice::WriteOnly) ||
        ext.write(QString("subjectAltName=IP:%1\nbasicConstraints=CA:FALSE\n").arg(name).toUtf8()) < 0)
        return false;
    ext.close();
    return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                    "server.key", "-out", "server.csr", "-subj", "/CN=" + name}) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", ca.ca(), "-CAkey", ca.caKey(), "-set_serial", "7",
                    "-days", "30", "-extfile", "ext.cnf", "-out", "server.pem"});
}

} // namespace

class TestTeilen : public QObject, private TeilenFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sharingListensWithTlsOnly();
    void helperAtEachLevel_data();
    void helperAtEachLevel();
    void invitationsAreRefused_data();
    void invitationsAreRefused();
    void anotherServerOnTheSameAddressIsRefused();
    void helpersComputerStartsNoServer();
    void strangerOnTheInvitedAddress_data();
    void strangerOnTheInvitedAddress();
    void dbIniWithAndWithoutAuthority();
    void sharingOutlivesAStop();
    void menuBackupAndRestoreReachTheServerOverTls();
    void strangersServerGetsNoFile_data();
    void strangersServerGetsNoFile();
    void serverNameAddsNoOption_data();
    void serverNameAddsNoOption();
    void strangerInPlaceOfAPlainServer_data();
    void strangerInPlaceOfAPlainServer();
    void clusterInvitationNamesEveryServer();
    void clusterServerThatIsNotTheInvited_data();
    void clusterServerThatIsNotTheInvited();

private:
    // Another loopback address beside ours (step 1 is taken by a test above).
    QString besideUs(int step) const
    {
        return m_address.section('.', 0, 2) + '.' + QString::number((m_address.section('.', 3).toInt() + step) % 250 + 1);
    }
    QString folder(const QString &name) const { return m_base->path() + '/' + name; }
    QStringList shareArgs(const QString &name) const
    {
        return {"teilen",    "ein",     "--ordner", folder(name),           "--schnell",
                "--adresse", m_address, "--port",   QString::number(m_port)};
    }
    QString adminValue(const QString &sql)
    {
        helfer::Verwalter admin(folder("a"));
        QSqlQuery query(admin.db());
        if (!query.exec(sql) || !query.next())
            return "<" + query.lastError().text() + ">";
        return query.value(0).toString();
    }
    bool adminExec(const QString &sql)
    {
        helfer::Verwalter admin(folder("a"));
        QSqlQuery query(admin.db());
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << sql << query.lastError().text();
        return ok;
    }
    // Invites, accepts through gastwerk-cli --einladung in a home of its own.
    bool inviteAndAccept(const QString &name, const QString &level, helfer::Invitation *invitation,
                         DbSettings *settings);
};

void TestTeilen::initTestCase()
{
    QVERIFY(anfangen("/tmp/gwt-XXXXXX"));

    QString out;
    QCOMPARE(cli(shareArgs("a"), &out), 0);
    QCOMPARE(out.trimmed(), QStringLiteral("geteilt: %1 Port %2").arg(m_address).arg(m_port));

    // The guests' database on that server, made by the program as root
    // through the socket.
    socketSetzen(private_server::Place{folder("a")}.socket());
    QCOMPARE(cli({"create-db", schema}), 0);
    for (const QString &sql :
         {"INSERT INTO fest.stimme (art_stimme) VALUES ('Verlobung')",
          "INSERT INTO fest.anrede (anrede_name) VALUES ('Dr.')",
          "INSERT INTO fest.ort (plz, ortname) VALUES (8000, 'Zürich')",
          "INSERT INTO fest.person (ort_fk, anrede_fk, name, vorname) VALUES (1, 1, 'Muster', 'Max')"})
        QVERIFY(adminExec(sql));
}

void TestTeilen::cleanupTestCase()
{
    sharing::forgetServers();
    m_messages.reset();
    if (m_base) {
        private_server::stop(folder("a"));
        private_server::stop(folder("b"));
        private_server::stop(folder("c"));
        private_server::stop(folder("d"));
    }
    aufhoeren();
}

// Plays both sides: the owner writes the invitation, then a second home accepts it. invitation is
// filled from the file and settings from the helper's DB.ini; both pointers must be valid. The
// first step that fails gives false. After success the server stays remembered with its port and
// authority, so the program can connect at once.
bool TestTeilen::inviteAndAccept(const QString &name, const QString &level, helfer::Invitation *invitation,
                                 DbSettings *settings)
{
    // The name also makes the file names, so each helper has an invitation and a copy of the
    // authority of its own.
    const QString file = m_base->filePath(name + ".gastwerk");
    QString out;
    if (cli({"einladen", name, "--recht", level, "-o", file, "--ordner", folder("a"), "--db", schema}, &out) != 0)
        return false;
    QString error;
    if (!helfer::lesen(file, invitation, &error)) {
        qWarning() << error;
        return false;
    }
    // The file carries the helper's password.
    if (!ownerOnly(file)) {
        qWarning() << "invitation readable by others" << QFile::permissions(file);
        return false;
    }
    // The helper's computer: a home of its own, the check command connects.
    TempHome helperHome;
    // The helper's DB.ini is written here and needs its folder, which a new home may not have yet.
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    // Owner and helper share one process. Forgetting the servers makes the helper start with no
    // knowledge, so address, port and authority must come from the invitation.
    sharing::forgetServers();
    if (cli({"--einladung", file}, &out) != 0 || !out.contains("Rechte: " + level)) {
        qWarning() << out;
        return false;
    }
    if (db_ini::get_db(helperHome.dbIniFile(), *settings) != 0)
        return false;
    // Later starts know the server from DB.ini alone.
    sharing::forgetServers();
    if (cli({"check"}, &out) != 0 || !out.contains("Rechte: " + level)) {
        qWarning() << "with DB.ini only:" << out;
        return false;
    }
    // The home goes with this scope; the authority's copy is kept for the test.
    const QString ca = m_base->filePath(name + "-ca.pem");
    // QFile::copy() does not overwrite, so a name invited twice in one run would keep the
    // authority of the first time.
    QFile::copy(settings->ca, ca);
    settings->ca = ca;
    // The remembered path pointed into helperHome, which is deleted on return. From here on the
    // copy is used.
    sharing::rememberServer(settings->server, settings->port, ca);
    return true;
}

void TestTeilen::sharingListensWithTlsOnly()
{
    const sharing::Certificates files{folder("a")};
    // Both are private keys, so the owner alone may read them.
    for (const QString &key : {files.caKey(), files.serverKey()})
        QVERIFY2(ownerOnly(key), qPrintable(key));
    QVERIFY(sharing::listens(m_address, m_port));
    QString out;
    QCOMPARE(cli({"teilen", "status", "--ordner", folder("a")}, &out), 0);
    QVERIFY(out.contains(m_address));

    // root, who needs no password on the socket, is no one over the network,
    // not even from this machine.
    QCOMPARE(adminValue("SELECT count(*) FROM mysql.user WHERE User = 'root' AND Host <> 'localhost'"), "0");
    // Address, TLS and authority are all in order, so the refusal can only be about the account.
    const ClientResult root = client({"-h", m_address, "-P", QString::number(m_port), "-u", "root",
                                      "--ssl-ca=" + files.ca(), "--ssl-verify-server-cert"},
                                     QString(), "SELECT 1");
    // The server may word it either way: access denied for the user, or the host not allowed to
    // connect.
    QVERIFY2(root.status != 0 && (root.output.contains("denied") || root.output.contains("not allowed")),
             qPrintable(root.output));
    // Sharing again on the same address keeps the server and its port.
    QCOMPARE(cli(shareArgs("a"), &out), 0);
    QVERIFY(sharing::listens(m_address, m_port));
}

void TestTeilen::helperAtEachLevel_data()
{
    QTest::addColumn<QString>("level");
    // Orders the levels so that each includes the ones before it. A step may run if its own rank
    // is no higher: SCHREIBEN has 1 and runs the steps with 0 and 1, but not those with 2.
    QTest::addColumn<int>("rank");
    QTest::newRow("LESEN") << "LESEN" << 0;
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << 1;
    QTest::newRow("ERWEITERT") << "ERWEITERT" << 2;
}

void TestTeilen::helperAtEachLevel()
{
    QFETCH(QString, level);
    QFETCH(int, rank);
    const QString name = "helfer_" + level.toLower();
    helfer::Invitation invitation;
    DbSettings settings;
    QVERIFY(inviteAndAccept(name, level, &invitation, &settings));
    QCOMPARE(settings.server, m_address);
    QCOMPARE(settings.port, m_port);
    QCOMPARE(settings.pwd, invitation.pwd);
    QVERIFY(invitation.pwd.size() >= 20);
    QCOMPARE(adminValue(QString("SELECT recht FROM fest.rolle WHERE name = '%1'").arg(name.toUpper())), level);
    QCOMPARE(adminValue(QString("SELECT ssl_type FROM mysql.user WHERE User = '%1'").arg(name)), "ANY");

    // What each level may do; every statement is valid (ERWEITERT runs all).
    struct Step
    {
        const char *what;
        const char *sql;
        int rank;
    };
    const Step steps[] = {
        {"reads guests", "SELECT count(*) FROM person", 0},
        {"hands a list to seating", "CALL in_gastlist(1, 'Muster', 'Max', 1)", 0},
        {"changes a guest", "UPDATE person SET vorname = vorname WHERE person_pk = 1", 1},
        {"deletes from a list", "DELETE FROM gast WHERE gast_pk < 0", 1},
        // Names of their own each time: the program and the client each add one.
        {"adds a place", "INSERT INTO ort (plz, ortname) VALUES (3000, concat('Bern ', uuid_short()))", 1},
        {"adds an event", "INSERT INTO stimme (art_stimme) VALUES (concat('T', right(uuid_short(), 12)))", 2},
        {"changes rights", "UPDATE rolle SET recht = recht WHERE name = 'NIEMAND'", 2},
    };

    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server), 0);
    const QString cipher = [&] {
        QSqlQuery q(dm.db_connection());
        q.exec("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
        return q.next() ? q.value(1).toString() : QString();
    }();
    QVERIFY2(!cipher.isEmpty(), "the program's connection is not encrypted");
    const QStringList mariadb{"-h",
                              settings.server,
                              "-P",
                              QString::number(settings.port),
                              "-u",
                              settings.user,
                              "--ssl-ca=" + settings.ca,
                              "--ssl-verify-server-cert",
                              settings.name};
    for (const Step &step : steps) {
        const bool allowed = rank >= step.rank;
        QSqlQuery query(dm.db_connection());
        const bool ran = query.exec(step.sql);
        QVERIFY2(ran == allowed,
                 qPrintable(QString("program: %1 at %2: %3").arg(step.what, level, query.lastError().text())));
        if (!ran)
            QVERIFY2(query.lastError().text().contains("denied"), qPrintable(query.lastError().text()));
        const ClientResult other = client(mariadb, settings.pwd, step.sql);
        QVERIFY2((other.status == 0) == allowed,
                 qPrintable(QString("mariadb: %1 at %2: %3").arg(step.what, level, other.output)));
        if (!allowed)
            QVERIFY2(other.output.contains("denied"), qPrintable(other.output));
    }
    QCOMPARE(adminValue("SELECT vorname FROM fest.person WHERE person_pk = 1"), "Max");
    pipe.close_db();

    QString out;
    QCOMPARE(cli({"helfer", "liste", "--ordner", folder("a"), "--db", schema}, &out), 0);
    QVERIFY2(out.contains(name + '\t' + level), qPrintable(out));
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder("a"), "--db", schema}, &out), 0);
    QCOMPARE(adminValue(QString("SELECT count(*) FROM mysql.user WHERE User = '%1'").arg(name)), "0");
    QCOMPARE(adminValue(QString("SELECT count(*) FROM fest.rolle WHERE name = '%1'").arg(name)), "0");
    QCOMPARE(adminValue(QString("SELECT count(*) FROM mysql.tables_priv WHERE User = '%1'").arg(name)), "0");
    QCOMPARE(cli({"helfer", "liste", "--ordner", folder("a"), "--db", schema}, &out), 0);
    QVERIFY(!out.contains(name));
    QCOMPARE(client(mariadb, settings.pwd, "SELECT 1").status == 0, false);
    sharing::forgetServers();
}

void TestTeilen::invitationsAreRefused_data()
{
    // FILE: the invitation's path; DB: the guests' database.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown level") << QStringList{"einladen", "x1", "--recht", "schreiben", "-o", "FILE", "--db", "DB"}
                                   << "gibt es nicht";
    // A person's name gives the account's (Tante Erna: Tante_Erna); signs alone give none.
    QTest::newRow("name without a letter") << QStringList{"einladen", "*** ?", "--recht", "LESEN",
                                                          "-o",       "FILE",  "--db",    "DB"}
                                           << "kein Konto";
    QTest::newRow("root") << QStringList{"einladen", "root", "--recht", "LESEN", "-o", "FILE", "--db", "DB"}
                          << "vorbehalten";
    // Refused half-way: the account made first goes again.
    QTest::newRow("no such database") << QStringList{"einladen", "x2",   "--recht", "LESEN",
                                                     "-o",       "FILE", "--db",    "fehlt"}
                                      << "kann nicht angelegt werden";
    QTest::newRow("file cannot be written")
        << QStringList{"einladen", "x3", "--recht", "SCHREIBEN", "-o", "/nonexistent/x.gastwerk", "--db", "DB"}
        << "kann nicht geschrieben werden";
    QTest::newRow("unknown helper") << QStringList{"helfer", "entfernen", "niemand", "--db", "DB"} << "keinen Helfer";
}

void TestTeilen::invitationsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString file = m_base->filePath("refused.gastwerk");
    // The anchors limit the replacement to arguments that are the placeholder as a whole, so the
    // fixed path in one of the rows stays as it is.
    args.replaceInStrings(QRegularExpression("^FILE$"), file);
    args.replaceInStrings(QRegularExpression("^DB$"), schema);
    QString out, err;
    QCOMPARE(cli(args << "--ordner" << folder("a"), &out, &err), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QFile::exists(file));
    // Helper accounts stand under this host. 0 means that the refusal left none, and it relies on
    // helperAtEachLevel() having removed its own.
    QCOMPARE(adminValue("SELECT count(*) FROM mysql.user WHERE Host = '%'"), "0");
    QCOMPARE(adminValue("SELECT count(*) FROM fest.rolle WHERE name LIKE 'X%'"), "0");
}

// Lets "b" take over the address and port of "a" and connects with the authority from the
// invitation to "a". The order is fixed, because "b" cannot listen before "a" has given up the
// port.
void TestTeilen::anotherServerOnTheSameAddressIsRefused()
{
    helfer::Invitation invitation;
    DbSettings settings;
    QVERIFY(inviteAndAccept("trauzeuge", "SCHREIBEN", &invitation, &settings));

    // Without TLS the server refuses, whoever asks.
    const ClientResult plain =
        client({"-h", m_address, "-P", QString::number(m_port), "-u", invitation.user, "--skip-ssl", schema},
               invitation.pwd, "SELECT 1");
    QVERIFY2(plain.status != 0 && plain.output.contains("denied"), qPrintable(plain.output));
    {
        // A plain DB.ini (no authority) to that server: no TLS, refused.
        sharing::forgetServers();
        // An empty authority makes the program connect to this server without TLS.
        sharing::rememberServer(m_address, m_port, QString());
        Tdm_main dm;
        QSqlDatabase db = dm.db_connection();
        db.setHostName(m_address);
        db.setPort(m_port);
        db.setUserName(invitation.user);
        db.setPassword(invitation.pwd);
        // The password is right. The server reports missing TLS in the same words as a wrong
        // login, hence "denied" below.
        QVERIFY(!db.open());
        QVERIFY2(db.lastError().text().contains("denied"), qPrintable(db.lastError().text()));
    }

    // A second server cannot take the address while the first holds it.
    QString err;
    QCOMPARE(cli(shareArgs("b"), nullptr, &err), 1);
    QVERIFY2(err.contains("schon belegt"), qPrintable(err));
    // The failed attempt must not be kept as the sharing of "b".
    QVERIFY(!sharing::current(folder("b")));

    // teilen aus: the port is closed, the socket still answers.
    QString out;
    QCOMPARE(cli({"teilen", "aus", "--ordner", folder("a"), "--schnell"}), 0);
    QVERIFY(!sharing::listens(m_address, m_port));
    // 3 means not shared, in line with "server status", where it means not running.
    QCOMPARE(cli({"teilen", "status", "--ordner", folder("a")}, &out), 3);
    QVERIFY(private_server::answers(private_server::Place{folder("a")}.socket()));

    // Another server with a certificate of its own takes the same address.
    err.clear();
    const int shared = cli(shareArgs("b"), nullptr, &err);
    if (shared != 0) {
        // The log joins the message because the temporary folder, and the log with it, is deleted
        // after the run. Only the last 4000 bytes are taken.
        QFile log(folder("b") + "/install.log");
        if (log.open(QIODevice::ReadOnly))
            err += "\n" + QString::fromLocal8Bit(log.readAll().right(4000));
    }
    QVERIFY2(shared == 0, qPrintable(err));
    QVERIFY(sharing::listens(m_address, m_port));
    // The helper still holds the authority of "a", while "b" now answers at the same address.
    sharing::rememberServer(settings.server, settings.port, settings.ca);
    // Only the boxes of the connection that follows are to be counted.
    m_messages->clear();
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains("nicht mit dem Zertifikat aus Ihrer Einladung"),
             qPrintable(m_messages->errors().first()));
    // The certificate is checked before any login, so a word about the password would send the
    // helper the wrong way.
    QVERIFY(!m_messages->errors().first().contains("Passwort ist falsch"));
    const ClientResult other = client({"-h", m_address, "-P", QString::number(m_port), "-u", invitation.user,
                                       "--ssl-ca=" + settings.ca, "--ssl-verify-server-cert", schema},
                                      invitation.pwd, "SELECT 1");
    QVERIFY2(other.status != 0, qPrintable(other.output));
    // Gives the port free again, since sharingOutlivesAStop() shares "a" on it.
    QCOMPARE(cli({"teilen", "aus", "--ordner", folder("b"), "--schnell"}), 0);
}

void TestTeilen::helpersComputerStartsNoServer()
{
    QCOMPARE(cli(shareArgs("a")), 0);
    const QString file = m_base->filePath("erste.gastwerk");
    QCOMPARE(cli({"einladen", "Erster Start", "--recht", "ERWEITERT", "-o", file, "--ordner", folder("a"), "--db", schema}),
             0);
    // The helper's computer: nothing there but the invitation.
    TempHome helperHome;
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    sharing::forgetServers();
    const QByteArray socket = qgetenv("MYSQL_UNIX_PORT");
    qunsetenv("MYSQL_UNIX_PORT");
    const QString own = private_server::defaultFolder();
    QVERIFY(own.startsWith(helperHome.path()));
    QString out, err;
    QCOMPARE(cli({"--einladung", file, "sitzplan", "auto", "Hochzeit", "--sekunden", "0.1"}, &out, &err), 0);
    QVERIFY2(out.contains("Bewertung"), qPrintable(out + err));
    QCOMPARE(cli({"check"}, &out), 0);
    QVERIFY2(out.contains("Rechte: ERWEITERT"), qPrintable(out));
    // The backup tools reach the invited server with TLS and its certificate
    // checked, and without the modules of other login methods. (Reading the
    // procedures' text is a right of its own, given here for the dump.)
    QVERIFY(adminExec("GRANT SELECT ON mysql.proc TO 'Erster_Start'@'%'"));
    const QString backup = m_base->filePath("helfer.sql");
    QCOMPARE(cli({"sichern", backup}, &out, &err), 0);
    QFile dump(backup);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QVERIFY(dump.readAll().contains("CREATE TABLE `person`"));
    // Owner's commands say what is true, and start nothing.
    for (const QStringList &args : {QStringList{"helfer", "liste"}, QStringList{"teilen", "aus"},
                                    QStringList{"teilen", "ein"}, QStringList{"einladen", "x", "--recht", "LESEN", "-o",
                                                                              m_base->filePath("x.gastwerk")}}) {
        QCOMPARE(cli(args, &out, &err), 1);
        QVERIFY2(err.contains("als Helfer mit der Datenbank auf " + m_address), qPrintable(args.join(' ') + ": " + err));
        QVERIFY2(!out.contains("Nicht mehr geteilt"), qPrintable(out));
    }
    QVERIFY(!QFile::exists(m_base->filePath("x.gastwerk")));
    QVERIFY2(!QFileInfo::exists(own), qPrintable(own));
    qputenv("MYSQL_UNIX_PORT", socket);
    sharing::forgetServers();
    QCOMPARE(cli({"helfer", "entfernen", "Erster_Start", "--ordner", folder("a"), "--db", schema}), 0);
}

void TestTeilen::strangerOnTheInvitedAddress_data()
{
    // mariadb: a real server without TLS that lets anyone in; fake: one that
    // asks for the password in clear text, with TLS among its capabilities
    // or without.
    QTest::addColumn<QString>("stranger");
    QTest::addColumn<QString>("message");
    QTest::newRow("MariaDB without TLS") << "mariadb" << "bietet keine Verschlüsselung an";
    QTest::newRow("fake asking for clear text at once") << "fake-sofort" << "verlangt Ihr Passwort als Klartext";
    QTest::newRow("fake without TLS") << "fake" << "bietet keine Verschlüsselung an";
    QTest::newRow("fake offering TLS") << "fake-tls" << "nicht mit dem Zertifikat aus Ihrer Einladung";
    // The invited authority's certificate, but made for another address.
    QTest::newRow("MariaDB certified for another address") << "fremder-name"
                                                            << "nicht mit dem Zertifikat aus Ihrer Einladung";
}

void TestTeilen::strangerOnTheInvitedAddress()
{
    QFETCH(QString, stranger);
    QFETCH(QString, message);
    const QString name = "fremd_" + QString(stranger).remove('-');
    QCOMPARE(cli(shareArgs("a")), 0);
    helfer::Invitation invitation;
    DbSettings settings;
    QVERIFY(inviteAndAccept(name, "SCHREIBEN", &invitation, &settings));
    // The owner's server is off the network; a stranger takes its address.
    QCOMPARE(cli({"teilen", "aus", "--ordner", folder("a"), "--schnell"}), 0);
    QVERIFY(!sharing::listens(m_address, m_port));

    QProcess plain;
    std::unique_ptr<FakeMysqlServer> fake;
    if (stranger == "mariadb") {
        const QString place = folder("plain");
        private_server::Options options;
        options.folder = place;
        options.fast = true;
        options.userManager = false;
        QVERIFY(private_server::start(options).ok());
        QVERIFY(private_server::stop(place).ok());
        const QString mariadbd = private_server::findProgram({"mariadbd", "mysqld"}, private_server::defaultSearchPath());
        QVERIFY(!mariadbd.isEmpty());
        plain.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{"--no-defaults", "--datadir=" + private_server::Place{place}.dataDir(),
                               "--socket=" + place + "/plain.sock", "--pid-file=" + place + "/plain.pid",
                               "--log-error=" + place + "/plain.log", "--tmpdir=" + private_server::Place{place}.tmpDir(),
                               "--bind-address=" + m_address, "--port=" + QString::number(m_port),
                               "--skip-grant-tables", "--skip-ssl"};
        if (::geteuid() == 0)
            arguments << "--user=root";
        plain.start(mariadbd, arguments);
        QVERIFY(plain.waitForStarted());
        const QDeadlineTimer deadline(60000);
        while (!private_server::answers(place + "/plain.sock", 1000) && !deadline.hasExpired() &&
               plain.state() == QProcess::Running)
            plain.waitForFinished(100);
        QVERIFY2(sharing::listens(m_address, m_port), qPrintable(QString::fromLocal8Bit(plain.readAll()) +
                                                                 private_server::lastLines(place + "/plain.log")));
    } else if (stranger == "fremder-name") {
        const QString place = folder("c");
        const sharing::Certificates mine{folder("a")}, theirs{place};
        QVERIFY(QDir().mkpath(place + "/tls"));
        QFile::remove(theirs.ca());
        QFile::remove(theirs.caKey());
        QVERIFY(QFile::copy(mine.ca(), theirs.ca()));
        QVERIFY(QFile::copy(mine.caKey(), theirs.caKey()));
        const QString other = m_address.section('.', 0, 2) + '.' + QString::number(m_address.section('.', 3).toInt() % 250 + 1);
        const int otherPort = sharing::freePort(other, 3306);
        QCOMPARE(cli({"teilen", "ein", "--ordner", place, "--schnell", "--adresse", other, "--port",
                      QString::number(otherPort)}),
                 0);
        // The same server moved to the invited address, its certificate kept.
        QFile choice(theirs.choice());
        QVERIFY(choice.open(QIODevice::WriteOnly | QIODevice::Truncate));
        choice.write(QString("[Teilen]\nadresse=%1\nport=%2\n").arg(m_address).arg(m_port).toUtf8());
        choice.close();
        QVERIFY(private_server::stop(place).ok());
        private_server::Options options;
        options.folder = place;
        options.fast = true;
        options.userManager = false;
        QVERIFY(private_server::start(options).ok());
        QVERIFY(sharing::listens(m_address, m_port));
        // It knows the helper's name (with a password of its own), so it lets
        // the connection come as far as TLS.
        helfer::Verwalter stranger(place);
        QSqlQuery account(stranger.db());
        QVERIFY2(account.exec(QString("CREATE OR REPLACE USER '%1'@'%' IDENTIFIED BY 'anderes' REQUIRE SSL")
                                  .arg(invitation.user)),
                 qPrintable(account.lastError().text()));
    } else {
        fake = std::make_unique<FakeMysqlServer>(m_address, m_port, stranger == "fake-tls", stranger == "fake-sofort");
        QVERIFY2(fake->listening(), qPrintable(fake->error()));
    }
    auto said = [&](const QString &what, const QString &text) {
        QVERIFY2(text.contains(message), qPrintable(what + ": " + text));
        QVERIFY2(!text.contains("Passwort ist falsch"), qPrintable(what + ": " + text));
    };

    // The program.
    sharing::forgetServers();
    sharing::rememberServer(settings.server, settings.port, settings.ca);
    m_messages->clear();
    {
        Tdm_main dm;
        db_pipe pipe;
        QCOMPARE(pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server), -1);
        QCOMPARE(m_messages->errors().size(), 1);
        said("program", m_messages->errors().first());
        bool refused = true;
        QString reason;
        QVERIFY(!pipe.try_open_plus(settings.user, settings.pwd, settings.name, settings.server, &refused, &reason));
        QVERIFY(!refused);
        said("program at the start", reason);
    }
    // gastwerk-cli and its backup, with the helper's DB.ini.
    {
        TempHome helperHome;
        QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
        db_ini::write(helperHome.dbIniFile(), settings);
        sharing::forgetServers();
        for (const QStringList &args : {QStringList{"check"}, QStringList{"sichern", m_base->filePath("fremd.sql")}}) {
            m_messages->clear();
            QString out, err;
            QCOMPARE(cli(args, &out, &err), 1);
            said("gastwerk-cli " + args.first(), err + m_messages->errors().join('\n'));
        }
        QVERIFY(!QFile::exists(m_base->filePath("fremd.sql")));
    }
    if (fake) {
        QVERIFY2(fake->connections() >= 4, qPrintable(QString::number(fake->connections())));
        const QByteArray received = fake->received();
        QVERIFY2(!received.contains(invitation.pwd.toUtf8()), "the stranger has the password");
        QVERIFY2(!received.contains(invitation.user.toUtf8()), "the stranger has the user name");
        // Without TLS nothing at all is sent; with TLS offered only the
        // request for it and the start of the handshake.
        if (stranger != "fake-tls")
            QCOMPARE(received.size(), 0);
    } else if (stranger == "mariadb") {
        plain.terminate();
        QVERIFY(plain.waitForFinished(60000));
    } else {
        QCOMPARE(cli({"teilen", "aus", "--ordner", folder("c"), "--schnell"}), 0);
    }
    fake.reset();
    sharing::forgetServers();
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder("a"), "--db", schema}), 0);
}

// Needs no server: it checks only what is written to DB.ini and what get_db() passes on to
// sharing.
void TestTeilen::dbIniWithAndWithoutAuthority()
{
    const QString file = m_base->filePath("DB.ini");
    DbSettings invited;
    invited.user = "gast";
    invited.server = "192.0.2.7";
    invited.port = 3307;
    invited.ca = m_base->filePath("DB-ca.pem");
    db_ini::write(file, invited);
    // Without this the answers of tlsOptions() and portFor() could come from an earlier call and
    // not from the file.
    sharing::forgetServers();
    DbSettings read;
    QCOMPARE(db_ini::get_db(file, read), 0);
    QCOMPARE(read.port, 3307);
    QCOMPARE(read.ca, invited.ca);
    QCOMPARE(sharing::tlsOptions("192.0.2.7"), "SSL_CA=" + invited.ca);
    QCOMPARE(sharing::portFor("192.0.2.7"), 3307);

    // Back to a plain server: no port, no authority, no TLS left behind.
    DbSettings plain;
    // Port and authority keep their defaults; write() has to leave both lines out, not write them
    // empty.
    plain.server = "192.0.2.7";
    db_ini::write(file, plain);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY2(!text.contains("ca=") && !text.contains("port="), text.constData());
    // read still holds the authority of the first round, and sharing still knows the server, as
    // nothing was forgotten in between. get_db() has to replace both.
    QCOMPARE(db_ini::get_db(file, read), 0);
    QCOMPARE(read.ca, QString());
    QCOMPARE(sharing::tlsOptions("192.0.2.7"), QString());
    // 0 stands for no port of its own.
    QCOMPARE(sharing::portFor("192.0.2.7"), 0);
}

void TestTeilen::sharingOutlivesAStop()
{
    // The test before it ended with the sharing of "a" switched off, so it is switched on again
    // first.
    QCOMPARE(cli(shareArgs("a")), 0);
    QCOMPARE(cli({"server", "stopp", "--ordner", folder("a")}), 0);
    QVERIFY(!sharing::listens(m_address, m_port));
    // Inviting starts the stopped server, shared as it was left.
    const QString file = m_base->filePath("spaet.gastwerk");
    QCOMPARE(cli({"einladen", "spaet", "--recht", "LESEN", "-o", file, "--ordner", folder("a"), "--db", schema}), 0);
    QVERIFY(sharing::listens(m_address, m_port));
    QString out;
    QCOMPARE(cli({"helfer", "liste", "--ordner", folder("a"), "--db", schema}, &out), 0);
    // The helper "trauzeuge" of an earlier test is still on the list, so only its beginning is
    // compared.
    QVERIFY2(out.startsWith(QStringLiteral("spaet\tLESEN\n")), qPrintable(out));
    QCOMPARE(cli({"helfer", "entfernen", "spaet", "--ordner", folder("a"), "--db", schema}), 0);
}

// A helper working on the shared server through the invitation: the menu's
// backup and restore reach that server over TLS with the invitation's port,
// where the server's rights, not the connection, stop them.
void TestTeilen::menuBackupAndRestoreReachTheServerOverTls()
{
    helfer::Invitation invitation;
    DbSettings settings;
    QVERIFY(inviteAndAccept("helfer_sicher", "ERWEITERT", &invitation, &settings));
    QVERIFY(settings.port > 0 && !settings.ca.isEmpty());
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server), 0);
    const QString file = m_base->filePath("fest.sql");
    FakeDialogs dialogs;
    dialogs.answerFiles([&](const dlg::Request &) { return file; });
    TMain_Form form;
    sicherung_befehle::install(form);
    form.set_rechte("ERWEITERT");
    m_messages->clear();
    form.action("act_sichern")->trigger();
    // The dump reaches the server and is answered by it: a helper's grants
    // do not cover the definitions of the procedures root made, which
    // mariadb-dump --routines reads. A dump that does not reach the server
    // says it cannot connect.
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().at(0).contains("insufficient privileges to SHOW CREATE PROCEDURE"),
             qPrintable(m_messages->errors().at(0)));
    QVERIFY(!QFile::exists(file));
    // A backup of the same server made by its owner, for the restore below.
    {
        DbSettings owner;
        owner.user = QStringLiteral("root");
        owner.name = schema;
        owner.server = QStringLiteral("localhost");
        QString error;
        QVERIFY2(sicherung::sichern(owner, schema, file, &error), qPrintable(error));
    }

    m_messages->clear();
    m_messages->answerYes();
    m_messages->answerYes();
    form.action("act_wiederherstellen")->trigger();
    const QStringList texts = m_messages->texts();
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(0), sicherung::ersetzenFrage(schema, 1));
    QCOMPARE(texts.at(1), sicherung::ersetzenZweiteFrage(schema, 1));
    QVERIFY2(texts.at(2).contains("Hilfsdatenbank") && texts.at(2).contains("ist unverändert"),
             qPrintable(texts.at(2)));
    QCOMPARE(adminValue("SELECT group_concat(name) FROM fest.person"), "Muster");
    pipe.close_db();
    QCOMPARE(cli({"helfer", "entfernen", "helfer_sicher", "--ordner", folder("a"), "--db", schema}), 0);
    sharing::forgetServers();
}


void TestTeilen::strangersServerGetsNoFile_data()
{
    QTest::addColumn<bool>("invited");
    // An invitation a stranger made with an authority of its own: TLS and the
    // certificate check pass, it is the stranger's server.
    QTest::newRow("stranger's invitation") << true;
    // A server named in DB.ini without an invitation, a stranger in its place.
    QTest::newRow("DB.ini without invitation") << false;
}

void TestTeilen::strangersServerGetsNoFile()
{
    QFETCH(bool, invited);
    // A file of the helper that no server may read.
    const QString secret = m_base->filePath("geheim.txt");
    const QByteArray content = "Geheimnis-" + QByteArray::number(QRandomGenerator::global()->generate64());
    {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(content) == content.size());
    }
    const QString tls = m_base->filePath(invited ? "fremd-tls" : "fremd-ohne");
    const QByteArray ca = invited ? strangersCertificate(tls, m_address) : QByteArray();
    QVERIFY(!invited || ca.contains("BEGIN CERTIFICATE"));
    const int port = sharing::freePort(m_address, m_port + 1);
    QVERIFY(port > 0);
    FakeMysqlServer fake(m_address, port, invited ? tls + "/server.pem" : QString(),
                         invited ? tls + "/server.key" : QString(), QFile::encodeName(secret));
    QVERIFY2(fake.listening(), qPrintable(fake.error()));

    TempHome helperHome;
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    sharing::forgetServers();
    QString out, err;
    if (invited) {
        helfer::Invitation invitation;
        invitation.server = m_address;
        invitation.port = port;
        invitation.name = schema;
        invitation.user = "Lena";
        invitation.pwd = "vomFremden";
        invitation.recht = "SCHREIBEN";
        invitation.ca = ca;
        QString error;
        const QString file = m_base->filePath("fremd.gastwerk");
        QVERIFY2(helfer::schreiben(file, invitation, &error), qPrintable(error));
        cli({"--einladung", file, "check"}, &out, &err);
    } else {
        DbSettings settings;
        settings.server = m_address;
        settings.port = port;
        settings.name = schema;
        settings.user = "lena";
        settings.pwd = "geheim";
        db_ini::write(helperHome.dbIniFile(), settings);
        cli({"check"}, &out, &err);
    }
    // The program itself, with what DB.ini now says.
    {
        DbSettings settings;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), settings), 0);
        Tdm_main dm;
        db_pipe pipe;
        m_messages->clear();
        pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server);
    }
    sharing::forgetServers();
    // The stranger let the login in and asked, so the file was there to take.
    QVERIFY2(fake.filesAsked() >= 2, qPrintable(QString::number(fake.filesAsked()) + out + err));
    QVERIFY2(!fake.received().contains(content), "the stranger has the helper's file");
}

void TestTeilen::serverNameAddsNoOption_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("check") << "check";
    // The backup's tools get the server in their option file.
    QTest::newRow("sichern") << "sichern";
}

// A server name typed into DB.ini or the connection dialog, as a stranger
// might have told the couple to: in a connection string it would load a
// module of the stranger's from a folder of the stranger's.
void TestTeilen::serverNameAddsNoOption()
{
    QFETCH(QString, command);
    const QString trace = m_base->filePath("modul-" + command + ".spur");
    qputenv("GASTWERK_MODUL_SPUR", QFile::encodeName(trace));
    const int port = sharing::freePort(m_address, m_port + 1);
    QVERIFY(port > 0);
    // It answers as a server would and asks for the usual login method.
    FakeMysqlServer fake(m_address, port, false, false);
    QVERIFY2(fake.listening(), qPrintable(fake.error()));

    TempHome helperHome;
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    DbSettings settings;
    settings.server = QString("host=%1;port=%2;plugin-dir=%3;default-auth=fremd")
                          .arg(m_address)
                          .arg(port)
                          .arg(QStringLiteral(GASTWERK_FREMDE_MODULE));
    settings.name = schema;
    settings.user = "lena";
    settings.pwd = "geheim";
    db_ini::write(helperHome.dbIniFile(), settings);
    sharing::forgetServers();
    m_messages->clear();
    QString out, err;
    QStringList args{command};
    if (command == "sichern")
        args << m_base->filePath("modul.sql");
    QCOMPARE(cli(args, &out, &err), 1);
    qunsetenv("GASTWERK_MODUL_SPUR");
    QVERIFY2(!QFile::exists(trace), qPrintable("the stranger's module was loaded: " + out + err));
    QVERIFY(!QFile::exists(m_base->filePath("modul.sql")));
    // Nobody there: the name reached no server at all.
    QCOMPARE(fake.connections(), 0);
}

void TestTeilen::strangerInPlaceOfAPlainServer_data()
{
    QTest::addColumn<bool>("askAtOnce");
    QTest::newRow("asks for clear text at once") << true;
    QTest::newRow("asks for clear text after a first login") << false;
}

// A server in DB.ini without an invitation (no TLS to insist on): a stranger
// on its address may see the login, but never the password itself.
void TestTeilen::strangerInPlaceOfAPlainServer()
{
    QFETCH(bool, askAtOnce);
    const int port = sharing::freePort(m_address, m_port + 1);
    QVERIFY(port > 0);
    FakeMysqlServer fake(m_address, port, false, askAtOnce);
    QVERIFY2(fake.listening(), qPrintable(fake.error()));
    const QString password = "Klartext-" + QString::number(QRandomGenerator::global()->generate64());
    TempHome helperHome;
    QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
    DbSettings settings;
    settings.server = m_address;
    settings.port = port;
    settings.name = schema;
    settings.user = "lena";
    settings.pwd = password;
    db_ini::write(helperHome.dbIniFile(), settings);
    sharing::forgetServers();
    auto said = [&](const QString &what, const QString &text) {
        QVERIFY2(text.contains("verlangt Ihr Passwort als Klartext"), qPrintable(what + ": " + text));
        // Nobody invited this helper.
        QVERIFY2(!text.contains("Einladung"), qPrintable(what + ": " + text));
    };
    for (const QStringList &args : {QStringList{"check"}, QStringList{"sichern", m_base->filePath("klartext.sql")}}) {
        m_messages->clear();
        QString out, err;
        QCOMPARE(cli(args, &out, &err), 1);
        said("gastwerk-cli " + args.first(), err + m_messages->errors().join('\n'));
    }
    QVERIFY(!QFile::exists(m_base->filePath("klartext.sql")));
    {
        DbSettings read;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), read), 0);
        Tdm_main dm;
        db_pipe pipe;
        m_messages->clear();
        QCOMPARE(pipe.open_plus(read.user, read.pwd, read.name, read.server), -1);
        QCOMPARE(m_messages->errors().size(), 1);
        said("program", m_messages->errors().first());
    }
    sharing::forgetServers();
    QVERIFY2(fake.connections() >= 3, qPrintable(QString::number(fake.connections())));
    QVERIFY2(!fake.received().contains(password.toUtf8()), "the stranger has the password");
}

void TestTeilen::clusterInvitationNamesEveryServer()
{
    QCOMPARE(cli(shareArgs("a")), 0);
    // A second server of the same authority on an address of its own, as the
    // nodes of a cluster are set up.
    const QString place = folder("d");
    const sharing::Certificates mine{folder("a")}, second{place};
    QVERIFY(QDir().mkpath(place + "/tls"));
    QVERIFY(QFile::copy(mine.ca(), second.ca()));
    QVERIFY(QFile::copy(mine.caKey(), second.caKey()));
    const QString other = besideUs(2);
    const int otherPort = sharing::freePort(other, 3306);
    QVERIFY(otherPort > 0);
    QCOMPARE(cli({"teilen", "ein", "--ordner", place, "--schnell", "--adresse", other, "--port",
                  QString::number(otherPort)}),
             0);
    auto stopSecond = qScopeGuard([&] { private_server::stop(place); });

    // A list that does not pass makes no account.
    const QString file = m_base->filePath("cluster.gastwerk");
    QString out, err;
    QCOMPARE(cli({"einladen", "Cluster Eins", "--recht", "LESEN", "-o", file, "--ordner", folder("a"), "--db", schema,
                  "--weitere-server", other + ":0"},
                 &out, &err),
             1);
    QVERIFY2(err.contains("muss eine Zahl von 1 bis 65535 sein"), qPrintable(err));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(adminValue("SELECT count(*) FROM mysql.user WHERE User = 'Cluster_Eins'"), "0");
    // The owner's own server once more, as it is or with its port: refused
    // before an account is made.
    for (const QString &again : QStringList{m_address, m_address + ":" + QString::number(m_port),
                                 other + "," + m_address + ":" + QString::number(m_port)}) {
        err.clear();
        QCOMPARE(cli({"einladen", "Cluster Eins", "--recht", "LESEN", "-o", file, "--ordner", folder("a"), "--db",
                      schema, "--weitere-server", again},
                     &out, &err),
                 1);
        QVERIFY2(err.contains("ist der Server dieser Datenbank selbst"), qPrintable(again + ": " + err));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(adminValue("SELECT count(*) FROM mysql.user WHERE User = 'Cluster_Eins'"), "0");
    }

    const QString list = QStringLiteral("%1,%2:%3").arg(m_address, other).arg(otherPort);
    QCOMPARE(cli({"einladen", "Cluster Eins", "--recht", "LESEN", "-o", file, "--ordner", folder("a"), "--db", schema,
                  "--weitere-server", " " + other + ":" + QString::number(otherPort) + " "}),
             0);
    QFile text(file);
    QVERIFY(text.open(QIODevice::ReadOnly));
    QVERIFY(text.readAll().contains(("\nserver=" + list + "\nport=" + QString::number(m_port) + "\n").toUtf8()));
    helfer::Invitation invitation;
    QString error;
    QVERIFY2(helfer::lesen(file, &invitation, &error), qPrintable(error));
    QCOMPARE(invitation.server, list);
    // The cluster has the helper's account on every server.
    {
        helfer::Verwalter node(place);
        QSqlQuery account(node.db());
        QVERIFY2(account.exec(QString("CREATE USER 'Cluster_Eins'@'%' IDENTIFIED BY '%1' REQUIRE SSL").arg(invitation.pwd)),
                 qPrintable(account.lastError().text()));
    }

    {
        // Both servers show a certificate for their own address: accepted,
        // DB.ini names both, the session is on the first.
        TempHome helperHome;
        QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
        sharing::forgetServers();
        QCOMPARE(cli({"--einladung", file}, &out, &err), 0);
        QVERIFY2(out.contains("Rechte: LESEN"), qPrintable(out));
        DbSettings settings;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), settings), 0);
        QCOMPARE(settings.server, list);
        QCOMPARE(settings.port, m_port);
        QVERIFY(QFile::exists(settings.ca));
    }
    {
        // The first server does not answer: the session goes to the next.
        helfer::Invitation firstGone = invitation;
        const int nobody = sharing::freePort(m_address, m_port + 1);
        QVERIFY(nobody > 0);
        firstGone.server = QStringLiteral("%1:%2,%3").arg(m_address).arg(nobody).arg(m_address);
        const QString gone = m_base->filePath("cluster-erster-weg.gastwerk");
        QVERIFY2(helfer::schreiben(gone, firstGone, &error), qPrintable(error));
        TempHome helperHome;
        QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
        sharing::forgetServers();
        QCOMPARE(cli({"--einladung", gone}, &out, &err), 0);
        QVERIFY2(out.contains("Rechte: LESEN"), qPrintable(out));
        DbSettings settings;
        QCOMPARE(db_ini::get_db(helperHome.dbIniFile(), settings), 0);
        QCOMPARE(settings.server, firstGone.server);
        Tdm_main dm;
        db_pipe pipe;
        m_messages->clear();
        QCOMPARE(pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server), 0);
        QSqlQuery where(dm.db_connection());
        QVERIFY(where.exec("SELECT @@port, current_user()") && where.next());
        QCOMPARE(where.value(0).toInt(), m_port);
        QCOMPARE(where.value(1).toString(), "Cluster_Eins@%");
        // The backup's tools get the same list and reach the same server.
        QVERIFY(adminExec("GRANT SELECT ON mysql.proc TO 'Cluster_Eins'@'%'"));
        const QString backup = m_base->filePath("cluster.sql");
        QCOMPARE(cli({"sichern", backup}, &out, &err), 0);
        QFile dump(backup);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QVERIFY(dump.readAll().contains("CREATE TABLE `person`"));
        // One server with its port in DB.ini, as a helper may write it: the
        // tools get name and port apart.
        DbSettings one = settings;
        one.server = QStringLiteral("%1:%2").arg(m_address).arg(m_port);
        db_ini::write(helperHome.dbIniFile(), one);
        sharing::forgetServers();
        const QString single = m_base->filePath("cluster-einzeln.sql");
        QCOMPARE(cli({"check"}, &out, &err), 0);
        const int status = cli({"sichern", single}, &out, &err);
        QVERIFY2(status == 0, qPrintable(err));
        QFile singleDump(single);
        QVERIFY(singleDump.open(QIODevice::ReadOnly));
        QVERIFY(singleDump.readAll().contains("CREATE TABLE `person`"));
    }
    sharing::forgetServers();
    QCOMPARE(cli({"helfer", "entfernen", "Cluster_Eins", "--ordner", folder("a"), "--db", schema}), 0);
}

void TestTeilen::clusterServerThatIsNotTheInvited_data()
{
    QTest::addColumn<QString>("stranger");
    QTest::addColumn<QString>("message");
    const QString notOurs = "weist sich nicht mit dem Zertifikat aus Ihrer Einladung aus";
    // A certificate of the invitation's authority, made for another address.
    QTest::newRow("certificate for another name") << "anderer-name" << notOurs;
    // The right address, an authority of its own.
    QTest::newRow("another authority") << "fremde-stelle" << notOurs;
    QTest::newRow("no encryption") << "ohne-tls" << "bietet keine Verschlüsselung an";
}

void TestTeilen::clusterServerThatIsNotTheInvited()
{
    QFETCH(QString, stranger);
    QFETCH(QString, message);
    QCOMPARE(cli(shareArgs("a")), 0);
    const QString name = "cl_" + QString(stranger).remove('-');
    helfer::Invitation invitation;
    DbSettings accepted;
    QVERIFY(inviteAndAccept(name, "SCHREIBEN", &invitation, &accepted));

    const QString address = besideUs(3);
    const int port = sharing::freePort(address, 3306);
    QVERIFY(port > 0);
    const QString tls = m_base->filePath("cluster-" + stranger);
    if (stranger == "anderer-name")
        QVERIFY(certificateOf(folder("a"), tls, besideUs(4)));
    else if (stranger == "fremde-stelle")
        QVERIFY(strangersCertificate(tls, address).contains("BEGIN CERTIFICATE"));
    std::unique_ptr<FakeMysqlServer> fake =
        stranger == "ohne-tls" ? std::make_unique<FakeMysqlServer>(address, port, false, false)
                               : std::make_unique<FakeMysqlServer>(address, port, tls + "/server.pem",
                                                                   tls + "/server.key", QByteArray("/etc/hostname"));
    QVERIFY2(fake->listening(), qPrintable(fake->error()));
    const QString strangerEntry = QStringLiteral("%1:%2").arg(address).arg(port);

    // An invitation that names it after the invited server: refused, nothing written.
    helfer::Invitation withStranger = invitation;
    withStranger.server = m_address + "," + strangerEntry;
    const QString file = m_base->filePath("cluster-fremd.gastwerk");
    QString error;
    QVERIFY2(helfer::schreiben(file, withStranger, &error), qPrintable(error));
    {
        TempHome helperHome;
        QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
        sharing::forgetServers();
        QString out, err;
        QCOMPARE(cli({"--einladung", file}, &out, &err), 1);
        QVERIFY2(err.contains(message) && err.contains("unter " + address), qPrintable(err));
        QVERIFY2(err.contains("Die Einladung wurde nicht angenommen, es wurde nichts gespeichert."), qPrintable(err));
        QVERIFY(!QFile::exists(helperHome.dbIniFile()));
        QVERIFY(!QFile::exists(QFileInfo(helperHome.dbIniFile()).absolutePath() + "/DB-ca.pem"));
        // The connection dialog's way in refuses it the same.
        DbSettings settings;
        QVERIFY(!helfer::annehmen(withStranger, helperHome.dbIniFile(), &settings, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(!QFile::exists(helperHome.dbIniFile()));
    }
    QVERIFY2(fake->connections() >= 2, qPrintable(QString::number(fake->connections())));

    // A DB.ini that names it first: each connection passes it by, before any
    // login, and the session is on the invited server.
    {
        TempHome helperHome;
        QDir().mkpath(QFileInfo(helperHome.dbIniFile()).absolutePath());
        DbSettings settings = accepted;
        settings.server = strangerEntry + "," + m_address;
        db_ini::write(helperHome.dbIniFile(), settings);
        sharing::forgetServers();
        const int before = fake->connections();
        QString out, err;
        QCOMPARE(cli({"check"}, &out, &err), 0);
        QVERIFY2(out.contains("Rechte: SCHREIBEN"), qPrintable(out + err));
        QVERIFY(fake->connections() > before);
        // The stranger's entry named on its own, as one would to reach one
        // node of the cluster: still an invited server, TLS and its
        // certificate checked before any login.
        const QString single = m_base->filePath("einzeln.sql");
        for (const QStringList &command : {QStringList{"check"}, QStringList{"sichern", single}}) {
            const int earlier = fake->connections();
            err.clear();
            QCOMPARE(cli(QStringList{"--server", strangerEntry} + command, &out, &err), 1);
            QVERIFY2(err.contains(message), qPrintable(command.join(' ') + ": " + err));
            QVERIFY(fake->connections() > earlier);
            QVERIFY(!QFile::exists(single));
        }
        // The backup picks its one server the way the program connects, so
        // it passes the stranger by as well (before any login) and is taken
        // from the invited server.
        QVERIFY(adminExec(QString("GRANT SELECT ON mysql.proc TO '%1'@'%'").arg(invitation.user)));
        const QString backup = m_base->filePath("cluster-fremd.sql");
        QCOMPARE(cli({"sichern", backup}, &out, &err), 0);
        QVERIFY(QFile::exists(backup));
    }
    const QByteArray received = fake->received();
    QVERIFY2(!received.contains(invitation.pwd.toUtf8()), "the stranger has the password");
    QVERIFY2(!received.contains(invitation.user.toUtf8()), "the stranger has the user name");
    QVERIFY2(!received.contains("gastwerk_pruefung"), "the stranger has the check's login");
    fake.reset();
    sharing::forgetServers();
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder("a"), "--db", schema}), 0);
}

QTEST_MAIN(TestTeilen)
#include "tst_teilen.moc"
