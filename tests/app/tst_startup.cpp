/*
 * Runs the start of the program from splash window to status line, against the test server or a
 * private server in a temporary home. A case prepares DB.ini, users or a damaged database, scripts
 * the answers to message boxes, and calls start(), which shows the main window and thereby runs
 * the whole start-up. When start() returns, the case checks the boxes, the status panel, the
 * session's connection and whether the window stays or closes. Servers, databases and users made
 * on the way are recorded or known by folder, so that cleanup() can remove them after a failed
 * case as well.
 */
#include "app/db_frm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "old_layout.h"
#include "output/druck_modul.h"
#include "platform/private_server.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <functional>

// The first showing of the main window against the test server: DB.ini,
// login, creating the database, rights, the status line, and each row of
// the start-up failure table.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void existingDatabaseGivesSessionLineAndClosesSplash();
    void sessionLineNamesTheServerOfTheListItIsOn();
    void firstStartStartsPrivateServerAndAsksStraightAway();
    void missingDbIniRunsDialogWhenPrivateServerFails();
    void missingDatabaseCreatedOnYes();
    void missingDatabaseNoEndsProgram();
    void noToCreationInTheDialogEndsProgram();
    void failingCreationStopsStartup();
    void refusedLoginEndsProgram_data();
    void refusedLoginEndsProgram();
    void refusedLoginMendedInTheDialog();
    void failingOpenPlusEndsProgram();
    void failingRightsReadContinuesReadOnly();
    void userWithoutRolleRowWorksReadOnly();
    void actionStatesFollowTheLevel_data();
    void actionStatesFollowTheLevel();
    void brokenWindowMemoryIsIgnored_data();
    void brokenWindowMemoryIsIgnored();
    void olderLayoutAdaptedOnlyAfterYes_data();
    void olderLayoutAdaptedOnlyAfterYes();

private:
    // Shows a new main window with a splash window up (minimum 0), which
    // runs the first showing. whileDialog runs when a modal dialog comes up.
    std::unique_ptr<TMain_Form> start(const std::function<void(QWidget *)> &whileDialog = {});
    void writeDbIni(const QString &user, const QString &pwd, const QString &schema);
    // A database user that may do everything in schema (or only what grants says).
    QString createUser(const QString &pwd, const QString &grants);

    // Holds DB.ini, the window memory and the private server's folder, so it has to outlive the
    // server that runs in it.
    std::unique_ptr<TempHome> m_home;
    // Set up in init() and not in start(), because the cases script their answers before the
    // start-up runs.
    std::unique_ptr<FakeMessages> m_messages;
    // The program's data module, made by start() as the program makes it:
    // closed, without a database.
    std::unique_ptr<Tdm_main> m_program;
    // Names of databases and users on the test server that cleanup() drops. They are entered
    // before the start or whatever the outcome, so some may not exist.
    QStringList m_dropDatabases;
    QStringList m_dropUsers;
    // The test server's socket, while a case works without it.
    QByteArray m_testSocket;
};

namespace {

// Compared letter for letter with the text of the box.
const QString question = QStringLiteral("Datanbank existiert nicht, soll sie angelegt werden?");
// Starts with a full stop because the program appends it to a sentence that already ended; the
// expected texts therefore hold two stops in a row.
const QString appSentences =
    QStringLiteral(". Es ist ein Fehler in der Applikation aufgetreten. Programm wird beendet.");

// An unreadable file gives a marker text, so it cannot be mistaken for an empty one.
QByteArray fileBytes(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Looks on a connection of its own, independent of the program's session, which may be closed or
// refused in the cases that ask. A login or query that fails also counts as "not there".
bool schemaExists(const QString &name)
{
    // A fresh name for each call, so that the probe never replaces a connection that Qt already
    // lists.
    const QString connection = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
    bool exists = false;
    {
        // The handle and the query live in this block only. removeDatabase() below must find no
        // user of the connection left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
        db.setHostName(TestServer::host());
        db.setUserName(TestServer::user());
        db.setPassword(TestServer::password());
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("select 1 from INFORMATION_SCHEMA.SCHEMATA where SCHEMA_NAME = ?"));
            query.addBindValue(name);
            exists = query.exec() && query.next();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return exists;
}

// Every action that no rights level touches is usable after a start-up.
QStringList ungatedActions()
{
    return {"acm_offen",
            "acm_suchen",
            "acm_printer",
            "acm_ende",
            "acm_export",
            "acm_gebListe",
            "acm_xml",
            "act_person",
            "acm_etiket",
            "acm_mListe",
            "acm_printGebList",
            "acm_mitglieder_pdf",
            "acm_geblist_pdf",
            "acm_help",
            "acm_info",
            "WindowCascade1",
            "WindowTileHorizontal1",
            "WindowTileVertical1",
            "WindowMinimizeAll1",
            "WindowArrange1",
            "WindowClose1"};
}

// Keeps the order of the names given, so the result can be compared directly with an expected
// list.
QStringList enabledOf(const TMain_Form &form, const QStringList &names)
{
    QStringList on;
    for (const QString &name : names) {
        QAction *a = form.action(name);
        // An unknown name replaces the whole result by one "missing ..." entry. The comparison
        // then fails and names the culprit, where skipping it would look like a disabled action.
        if (!a)
            return {QStringLiteral("missing ") + name};
        if (a->isEnabled())
            on << name;
    }
    return on;
}

// The order matters, since enabledOf() keeps it and the rows of the level test list their names in
// it. acm_pwd, acm_index and acm_user appear in no row, so they must stay off at every level.
const QStringList gated = {"acm_neu",    "acm_loeschen", "acm_ort", "acm_stimme", "acm_nummer", "acm_anrede",
                           "acm_rechte", "act_db",       "acm_pwd", "acm_index",  "acm_user", "acm_import"};

// The shared objects mapped into this process.
QString loadedLibraries()
{
    // The kernel lists every mapped file with its path here, so a search for a library's name
    // tells whether it is loaded. A failed read gives an empty text.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

} // namespace

void TestStartup::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    // Several cases unset this variable to look like a machine without a server; the value is kept
    // to bring the test server back.
    m_testSocket = qgetenv("MYSQL_UNIX_PORT");
}

// Runs after failed cases too, so it cannot rely on how far the start-up came. The program's
// objects go first, then the private server, then the home in which the server's files lie.
void TestStartup::cleanup()
{
    if (SplashScreen)
        SplashScreen->close();
    // No event loop is running between the cases, so windows marked with deleteLater() would
    // otherwise live on into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_program.reset();
    m_messages.reset();
    // Called for every case, whether or not it started a private server.
    private_server::stop(private_server::defaultFolder());
    qputenv("MYSQL_UNIX_PORT", m_testSocket);
    m_home.reset();
    // IF EXISTS, because cases that expect no creation also enter their name, in case the program
    // creates the database after all.
    for (const QString &name : std::as_const(m_dropDatabases))
        TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(name));
    for (const QString &user : std::as_const(m_dropUsers))
        TestServer::adminExec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user));
    m_dropDatabases.clear();
    m_dropUsers.clear();
}

// Follows the program's own order: splash window, data module, main window, show. The showing runs
// the start-up to its end, dialogs included, so the callers can check results as soon as this
// returns.
std::unique_ptr<TMain_Form> TestStartup::start(const std::function<void(QWidget *)> &whileDialog)
{
    (new TSplashScreen(0))->showAndPaint();
    // Replaces the data module of an earlier start in the same case, if there was one.
    m_program = std::make_unique<Tdm_main>();
    auto form = std::make_unique<TMain_Form>();
    // A dialog at the start that the test does not work fails it.
    FakeDialogs dialogs;
    if (whileDialog)
        dialogs.answerDialogs([&](QDialog &dialog) {
            // The dialog has to be up before the callback runs, since the callback clicks buttons
            // and looks at what is visible.
            FakeDialogs::showModal(dialog);
            whileDialog(&dialog);
            // A callback that leaves the dialog open, for instance because it is of another class,
            // gets it cancelled here. The start-up then goes on instead of hanging.
            if (dialog.isVisible())
                dialog.reject();
            return dialog.result();
        });
    form->show();
    return form;
}

// Always names the test server; cases about other servers or lists write DB.ini themselves.
void TestStartup::writeDbIni(const QString &user, const QString &pwd, const QString &schema)
{
    db_ini::write(db_ini::fileName(), DbSettings{user, pwd, schema, TestServer::host()});
}

// The password goes into an SQL literal as it stands, so a caller whose password holds quotes or
// backslashes has to pass it escaped. In grants, %1 stands for the new user's name.
QString TestStartup::createUser(const QString &pwd, const QString &grants)
{
    const QString user = TestServer::uniqueName(QStringLiteral("gws")).left(30);
    QString error;
    // A failure is only reported as a warning; the case then fails at its own login check, with
    // this line in the log to explain it.
    if (!TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'").arg(user, pwd),
                               &error))
        qWarning("create user: %s", qPrintable(error));
    m_dropUsers << user;
    if (!TestServer::adminExec(grants.arg(user), &error))
        qWarning("grant: %s", qPrintable(error));
    return user;
}

// DB.ini names two servers and the first does not answer: the session line
// names the entry of the list the session went to, also once the session
// lost its connection and opened it again.
void TestStartup::sessionLineNamesTheServerOfTheListItIsOn()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // The server entry is a comma-separated list. Nothing is expected to answer on port 1, so the
    // session has to go on to the second entry.
    db_ini::write(db_ini::fileName(), DbSettings{TestServer::user(), TestServer::password(), db.name(),
                                                 "127.0.0.1:1," + TestServer::host()});
    auto form = start();
    QVERIFY(form->startupDone());
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    // On a cluster node the line adds the node's name.
    const QString node = TestServer::adminValue("select if(@@wsrep_on, @@wsrep_node_name, '')");
    const QString line = " root ERWEITERT " + db.name() + " – Server " + TestServer::host() +
                         (node.isEmpty() ? QString() : " (" + node + ")");
    QCOMPARE(form->statusPanel(2), line);

    // The program's own connection is asked for its number, and the administrator's connection
    // then kills it, as a server restart or a timeout would.
    QSqlQuery id(dm_main->db_connection());
    QVERIFY(id.exec("select connection_id()") && id.next());
    QVERIFY(TestServer::adminExec("kill connection " + id.value(0).toString()));
    // The call that finds the connection dead, then the one on the new one.
    form->pipe()->get_db_ver();
    QCOMPARE(form->pipe()->get_db_ver(), db_upgrade::aktuelle_version());
    // Uses the query object made before the kill, to show that the same connection serves again
    // after it was reopened.
    QVERIFY(id.exec("select connection_id()") && id.next());
    QCOMPARE(form->statusPanel(2), line);
}

void TestStartup::existingDatabaseGivesSessionLineAndClosesSplash()
{
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();
    QVERIFY(form->startupDone());
    QVERIFY(m_messages->boxes().isEmpty());
    // The panel holds a leading blank, then user, level and database. With a single host in DB.ini
    // no server is named.
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + db.name());
    QCOMPARE(form->db_user, "root");
    QCOMPARE(form->db_rolle, "ERWEITERT");
    QVERIFY(SplashScreen.isNull());
    QVERIFY(form->isVisible());
    QVERIFY(form->pipe());
    // The session is the one of DB.ini, with its database.
    QSqlQuery query(dm_main->db_connection());
    // Asked of the server, because the status line alone could name a database that the session
    // never selected.
    QVERIFY(query.exec("select database()") && query.next());
    QCOMPARE(query.value(0).toString(), db.name());
    // Printing's module and its barcode library wait for the first report,
    // so they cost the start nothing.
    const QString amStart = loadedLibraries();
    QVERIFY2(!amStart.contains(QLatin1String("libgastwerk_druck")), "print module loaded at start");
    QVERIFY2(!amStart.contains(QLatin1String("libzint")), "libzint loaded at start");
    // Loading the module on purpose proves that the search finds the library when it is there.
    // Without this, the two checks above would also pass on a wrong name or an unreadable list.
    druck_modul::funktionen();
    QVERIFY(loadedLibraries().contains(QLatin1String("libzint")));
}

void TestStartup::firstStartStartsPrivateServerAndAsksStraightAway()
{
    // As on a fresh account: no DB.ini, no server, no socket given.
    QVERIFY(!QFile::exists(db_ini::fileName()));
    qunsetenv("MYSQL_UNIX_PORT");
    const QString folder = m_home->path() + "/data/gastwerk/mariadb";
    QCOMPARE(private_server::defaultFolder(), folder);
    QVERIFY(!private_server::isRunning(folder));
    // One answer for one expected box, the question whether the database should be created.
    m_messages->answerYes();
    bool dialog = false;
    // The callback only notes that a dialog came up. On a first start with a working private
    // server there must be none.
    auto form = start([&](QWidget *) { dialog = true; });
    QVERIFY(!dialog);
    QCOMPARE(m_messages->texts(), QStringList{question});
    QVERIFY(private_server::isRunning(folder));
    // Without DB.ini the program uses the database name feierbuch.
    QCOMPARE(form->statusPanel(2), " root ERWEITERT feierbuch");
    QVERIFY(SplashScreen.isNull());
    QSqlQuery query(dm_main->db_connection());
    QVERIFY(query.exec("select database(), @@socket") && query.next());
    QCOMPARE(query.value(0).toString(), "feierbuch");
    // The socket lies in the server's own folder, which shows that the session is on the private
    // server and not on the test server.
    QCOMPARE(query.value(1).toString(), folder + "/mysqld.sock");
    // Closed as the user closes it: the window memory is written.
    form->close();
    // The window goes before the data module whose connection it uses.
    form.reset();
    m_program.reset();

    // A second start reuses the running server and finds the database.
    (new TSplashScreen(0))->showAndPaint();
    m_program = std::make_unique<Tdm_main>();
    auto second = std::make_unique<TMain_Form>();
    second->show();
    // Still the one question of the first start: the list was not cleared, so a second question
    // would show as a second entry.
    QCOMPARE(m_messages->texts(), QStringList{question});
    QCOMPARE(second->statusPanel(2), " root ERWEITERT feierbuch");
    QFile log(folder + "/error.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The server writes this line to its log at each start. One occurrence after two program
    // starts means that the second reused the running server.
    QCOMPARE(log.readAll().count("Starting MariaDB"), 1);
}

void TestStartup::missingDbIniRunsDialogWhenPrivateServerFails()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(!QFile::exists(db_ini::fileName()));
    // The private server's folder cannot be made: a plain file is in the way.
    qunsetenv("MYSQL_UNIX_PORT");
    // The server's folder would be data/gastwerk/mariadb. With a plain file named gastwerk in its
    // path, the folder cannot be created.
    QFile blocker(m_home->path() + "/data/gastwerk");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool splashUp = false;
    QString dialogClass;
    auto form = start([&](QWidget *dialog) {
        dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        splashUp = SplashScreen && SplashScreen->isVisible();
        // For a dialog of another class the callback returns at once, and start() cancels it. The
        // class name noted above then fails the comparison below.
        auto *frm = qobject_cast<Tfrm_db *>(dialog);
        if (!frm)
            return;
        // The user points the program at another server.
        qputenv("MYSQL_UNIX_PORT", m_testSocket);
        frm->edt_user->setText(TestServer::user());
        frm->edt_pwd->setText(TestServer::password());
        frm->edt_schema->setText(db.name());
        frm->edt_server->setText(TestServer::host());
        frm->btn_test->click();
        // OK becomes usable after a successful test. If the test failed, the click is left out and
        // start() cancels the dialog.
        if (frm->btn_ok->isEnabled())
            frm->btn_ok->click();
    });
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().contains("kann nicht privat gemacht werden"),
             qPrintable(m_messages->errors().first()));
    QCOMPARE(dialogClass, "Tfrm_db");
    // With no DB.ini the splash window stays up behind the dialog; after a refused login it has to
    // be gone instead.
    QVERIFY(splashUp);
    // Confirming the dialog wrote the file that was missing at the start.
    QVERIFY(QFile::exists(db_ini::fileName()));
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + db.name());
    QVERIFY(SplashScreen.isNull());
}

void TestStartup::missingDatabaseCreatedOnYes()
{
    const QString name = TestServer::uniqueName();
    // Entered before the start, so the database is dropped even if a later check fails.
    m_dropDatabases << name;
    writeDbIni(TestServer::user(), TestServer::password(), name);
    m_messages->answerYes();
    auto form = start();
    QCOMPARE(m_messages->texts(), QStringList{question});
    // The buttons are part of what is checked: the user must have a way to say No.
    QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
    // Enter answers Yes: this question keeps what the user set up.
    QCOMPARE(m_messages->boxes().first().preset, msg::Answer::Yes);
    QVERIFY(schemaExists(name));
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + name);
    QVERIFY(form->action("act_db")->isEnabled());
    QSqlQuery query(dm_main->db_connection());
    // The row ver_db in the table rolle holds the version of the layout in its column recht. A new
    // database has to carry the current one, or the next start would take it for an old one.
    QVERIFY(query.exec("select recht from rolle where name = 'ver_db'") && query.next());
    QCOMPARE(query.value(0).toString(), db_upgrade::aktuelle_version());
}

void TestStartup::missingDatabaseNoEndsProgram()
{
    const QString name = TestServer::uniqueName();
    writeDbIni(TestServer::user(), TestServer::password(), name);
    m_messages->answerNo();
    auto form = start();
    QCOMPARE(m_messages->texts(), QStringList{question});
    // The window closes only once the event loop runs again, after start() has returned; hence the
    // check that waits.
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(SplashScreen.isNull());
    QVERIFY(!schemaExists(name));
    QVERIFY(form->statusPanel(2).isEmpty());
    // Declining must leave no open session behind, not even one without a database.
    QVERIFY(!dm_main->db_connection().isOpen());
}

// First start without DB.ini and without the private server: the connection
// dialog names a database that does not exist, and No to creating it ends the
// program without more boxes.
void TestStartup::noToCreationInTheDialogEndsProgram()
{
    const QString name = TestServer::uniqueName();
    m_dropDatabases << name;
    qunsetenv("MYSQL_UNIX_PORT");
    // The parent folder is made first, as opening the blocking file would fail without it.
    QVERIFY(QDir().mkpath(m_home->path() + "/data"));
    QFile blocker(m_home->path() + "/data/gastwerk");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_messages->answerNo(); // asked by "Test"
    m_messages->answerNo(); // asked again by OK
    auto form = start([&](QWidget *dialog) {
        auto *frm = qobject_cast<Tfrm_db *>(dialog);
        if (!frm)
            return;
        qputenv("MYSQL_UNIX_PORT", m_testSocket);
        frm->edt_user->setText(TestServer::user());
        frm->edt_pwd->setText(TestServer::password());
        frm->edt_schema->setText(name);
        frm->edt_server->setText(TestServer::host());
        frm->btn_test->click();
        // The test was answered with No and may leave OK disabled, and a click on a disabled
        // button does nothing. Enabling it by hand makes sure that OK's own question is reached.
        frm->btn_ok->setEnabled(true);
        frm->btn_ok->click();
    });
    QCOMPARE(m_messages->errors().size(), 1); // the private server could not be had
    // The first box is the error about the private server, already counted above. Behind it come
    // exactly two questions, and no further error after the second No.
    QCOMPARE(m_messages->texts().mid(1), QStringList({question, question}));
    QVERIFY(!schemaExists(name));
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(SplashScreen.isNull());
}

void TestStartup::failingCreationStopsStartup()
{
    // May log in, may create nothing.
    const QString user = createUser(QStringLiteral("pw"), QStringLiteral("GRANT USAGE ON *.* TO '%1'@'localhost'"));
    // The name is unused on the server, so the start-up has to ask, and the Yes then runs into the
    // missing right.
    const QString name = TestServer::uniqueName();
    m_dropDatabases << name;
    writeDbIni(user, QStringLiteral("pw"), name);
    m_messages->answerYes();
    auto form = start();

    QCOMPARE(m_messages->boxes().first().text, question);
    const QStringList errors = m_messages->errors();
    // One box for the whole chain of failures: the causes are joined into a single text instead of
    // one box for each level.
    QVERIFY2(errors.size() == 1, qPrintable(m_messages->texts().join('\n')));
    // The text begins with the server's own words, which vary, so only the part added by the
    // program is compared.
    QVERIFY2(
        errors[0].endsWith(". DB kann nicht angelegt werden.. Datenbank kann nicht geöffnet werden." + appSentences),
        qPrintable(errors[0]));
    QVERIFY(!schemaExists(name));
    QVERIFY(SplashScreen.isNull());
    // The box says the program ends, and it does.
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(form->statusPanel(2).isEmpty());
}

void TestStartup::refusedLoginEndsProgram_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");

    QTest::newRow("wrong password") << "root"
                                    << "falsch";
    QTest::newRow("unknown user") << "niemand_gw"
                                  << "";
}

void TestStartup::refusedLoginEndsProgram()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(user, pwd, db.name());
    // Taken before the start, to prove below that Cancel changes not a single byte.
    const QByteArray ini = fileBytes(db_ini::fileName());
    // The connection dialog is offered for typing the password anew;
    // Cancel ends the start as before.
    QStringList offered;
    auto form = start([&](QWidget *dialog) {
        auto *frm = qobject_cast<Tfrm_db *>(dialog);
        if (!frm)
            return;
        // Collected in the order user, password, schema, server, matching the expected list below.
        offered << frm->edt_user->text() << frm->edt_pwd->text() << frm->edt_schema->text() << frm->edt_server->text();
        // The splash window has to be gone by now, or it could cover the dialog in which the user
        // must type.
        QVERIFY(SplashScreen.isNull());
        frm->btn_abbrechen->click();
    });
    // User, schema and server are filled in from DB.ini, but the password field is empty, even in
    // the row where DB.ini holds "falsch".
    QCOMPARE(offered, (QStringList{user, "", db.name(), TestServer::host()}));
    QCOMPARE(fileBytes(db_ini::fileName()), ini);

    const QStringList errors = m_messages->errors();
    // Two boxes: first the server's refusal, then, after Cancel, the one that announces the end of
    // the program.
    QVERIFY2(errors.size() == 2, qPrintable(m_messages->texts().join('\n')));
    QVERIFY2(errors[0].contains("Access denied") && errors[0].endsWith(". Anmeldung an Datenbank nicht möglich."),
             qPrintable(errors[0]));
    QVERIFY2(errors[1].endsWith(". Schema kann nicht ermittelt werden.. Datenbank kann nicht geöffnet werden." +
                                appSentences),
             qPrintable(errors[1]));
    // The box says "Programm wird beendet": the splash window is gone and so is the main window.
    QVERIFY(form->startupDone());
    QVERIFY(SplashScreen.isNull());
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(form->statusPanel(2).isEmpty());
    QVERIFY(!dm_main->db_connection().isOpen());
}

// DB.ini holds a wrong password (changed on the server meanwhile): the
// dialog offered takes the right one, the start goes on, and DB.ini keeps it,
// protected as always.
void TestStartup::refusedLoginMendedInTheDialog()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // The C++ text means Richtig'1\ü. Quote, backslash and umlaut each need care on the way
    // through dialog, DB.ini and login.
    const QString right = QStringLiteral("Richtig'1\\ü");
    const QString user =
        createUser(QStringLiteral("Richtig''1\\\\ü"), "GRANT ALL ON `" + db.name() + "`.* TO '%1'@'localhost'");
    // The row is written in capitals while the login name is not; the level SCHREIBEN expected
    // below shows that it is found all the same.
    QVERIFY(db.exec("insert into rolle (name, recht) values ('" + user.toUpper() + "', 'SCHREIBEN')"));
    writeDbIni(user, QStringLiteral("alt-falsch"), db.name());
    QString report;
    bool okBeforeTest = true;
    auto form = start([&](QWidget *dialog) {
        auto *frm = qobject_cast<Tfrm_db *>(dialog);
        if (!frm)
            return;
        // Both values are read before anything is typed, so they show the dialog as the user first
        // sees it.
        report = frm->mem_db->toPlainText();
        okBeforeTest = frm->btn_ok->isEnabled();
        frm->edt_pwd->setText(right);
        // The test with the corrected password has to succeed, because it is what enables OK for
        // the next click.
        frm->btn_test->click();
        frm->btn_ok->click();
    });
    QVERIFY2(report.startsWith("Der Server hat die Anmeldung abgelehnt.") && report.contains("Access denied"),
             qPrintable(report));
    QVERIFY(!okBeforeTest);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(form->startupDone());
    QVERIFY(form->isVisible());
    QCOMPARE(form->db_pwd, right);
    QCOMPARE(form->statusPanel(2), " " + user + " SCHREIBEN " + db.name());
    QSqlQuery query(dm_main->db_connection());
    QVERIFY(query.exec("select current_user(), database()") && query.next());
    // The server itself confirms that the session belongs to the new user and is not a leftover of
    // another login.
    QCOMPARE(query.value(0).toString(), user + "@localhost");
    QCOMPARE(query.value(1).toString(), db.name());
    DbSettings saved;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), saved), 0);
    // Reading the file back gives the exact password, special characters included.
    QCOMPARE(saved.pwd, right);
    QCOMPARE(saved.user, user);
    // The readable part of the password must not appear in the file, although get_db() returns it
    // in full.
    QVERIFY(!fileBytes(db_ini::fileName()).contains("Richtig"));
    form->close();
}

void TestStartup::failingOpenPlusEndsProgram()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Sees every database in the catalogue but may open none of them.
    const QString user =
        createUser(QStringLiteral("pw"), QStringLiteral("GRANT SHOW DATABASES ON *.* TO '%1'@'localhost'"));
    writeDbIni(user, QStringLiteral("pw"), db.name());
    // No callback is passed, so a dialog coming up here would fail the case: typing another
    // password could not help this user.
    auto form = start();

    const QStringList errors = m_messages->errors();
    QVERIFY2(errors.size() == 2, qPrintable(m_messages->texts().join('\n')));
    // Not a wrong password: the database is there, the user may not open it.
    QVERIFY2(errors[0].contains("oder Sie dürfen sie nicht öffnen"), qPrintable(errors[0]));
    // Compared in full, since this text comes from the program alone and holds no words of the
    // server.
    QCOMPARE(errors[1], "Die Datenbak kann nicht geöffnet werden.");
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(SplashScreen.isNull());
}

void TestStartup::failingRightsReadContinuesReadOnly()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Without its table the query for the level fails with a server error. That differs from a
    // user who merely has no row, which is the next case and gives no box.
    QVERIFY(db.exec("rename table rolle to rolle_alt"));
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();

    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].endsWith(" Die Rolle zum Benutzer kann nicht gefunden werden"), qPrintable(errors[0]));
    // A level that cannot be read falls back to the lowest one, so an error never gives a user
    // more rights.
    QCOMPARE(form->db_rolle, "LESEN");
    QCOMPARE(form->statusPanel(2), " root LESEN " + db.name());
    QVERIFY(!form->action("act_db")->isEnabled());
    // Unlike a failed login, this error does not end the program.
    QVERIFY(form->isVisible());
}

void TestStartup::userWithoutRolleRowWorksReadOnly()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // A blank and letters outside ASCII, but nothing that SQL would need escaped.
    const QString pwd = QStringLiteral("Süß 9");
    const QString user = createUser(pwd, QStringLiteral("GRANT ALL ON `") + db.name() + "`.* TO '%1'@'localhost'");
    writeDbIni(user, pwd, db.name());
    auto form = start();
    // A missing row is a normal state and not an error: the user just gets the level LESEN.
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(form->statusPanel(2), " " + user + " LESEN " + db.name());
    QCOMPARE(form->db_pwd, pwd);
}

void TestStartup::actionStatesFollowTheLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("usable"); // of the gated actions, in their order above

    QTest::newRow("LESEN") << "LESEN" << QStringList{};
    // The names follow the order of the list gated. Writing in another order would fail the
    // comparison although the same actions are enabled.
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << QStringList{"acm_neu", "acm_loeschen", "acm_ort", "acm_import"};
    QTest::newRow("ERWEITERT") << "ERWEITERT" << QStringList{"acm_neu",    "acm_loeschen", "acm_ort",    "acm_stimme",
                                                             "acm_nummer", "acm_anrede",   "acm_rechte", "act_db",
                                                             "acm_import"};
    // The level is matched exactly, so a differently written word gives no rights beyond reading.
    QTest::newRow("mixed case is read-only") << "Erweitert" << QStringList{};
}

void TestStartup::actionStatesFollowTheLevel()
{
    QFETCH(QString, level);
    QFETCH(QStringList, usable);
    TestDatabase db;
    REQUIRE_DB(db);
    // A new test database already has a row for root, so the level is changed and not inserted.
    QVERIFY(db.exec("update rolle set recht = '" + level + "' where name = 'root'"));
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();
    QVERIFY(m_messages->boxes().isEmpty());
    // The text is kept as stored, even if it is no known level: for the last row db_rolle reads
    // "Erweitert" while the actions stay off.
    QCOMPARE(form->db_rolle, level);
    QCOMPARE(enabledOf(*form, gated), usable);
    // The names are compared with themselves: every one must be on at every level, including the
    // unknown one.
    QCOMPARE(enabledOf(*form, ungatedActions()), ungatedActions());
}

void TestStartup::brokenWindowMemoryIsIgnored_data()
{
    // The window values as text ("*" for a file of garbage).
    QTest::addColumn<QStringList>("werte");
    // Left by a run that never closed its window: the key without its values.
    QTest::newRow("key without values") << QStringList();
    // Top and left are there, width and height are missing; a part of a position must not be used
    // as if it were whole.
    QTest::newRow("two of four values") << QStringList({"top=40", "left=30"});
    // Covers words, an empty value and a lone minus sign, none of which can be read as a number.
    QTest::newRow("not numbers") << QStringList({"top=oben", "left=x", "width=", "height=-"});
    QTest::newRow("damaged file") << QStringList("*");
}

// Missing or unreadable window values mean "no stored position": the start
// goes on without a box, and closing writes the values anew.
void TestStartup::brokenWindowMemoryIsIgnored()
{
    QFETCH(QStringList, werte);
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Quenbrik");
    QVERIFY(QDir().mkpath(folder));
    const QString fileName = folder + QStringLiteral("/gastwerk.conf");
    if (werte == QStringList("*")) {
        // Broken bytes and brackets come before a section that stops in the middle of a key. The
        // file closes at the end of this block, before the program opens it.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02[[[\xff\n=\n[Software]\nQuenbrik\\sitzreigen");
    } else {
        // QSettings writes its values at the latest when it is destroyed, which is at the end of
        // this block and so before the start-up reads them.
        QSettings settings(fileName, QSettings::IniFormat);
        const QString key = QStringLiteral("Software/Quenbrik/sitzreigen/gastwerk/");
        // The key itself is marked as present, so the program finds it and then has to cope with
        // the values missing beneath it.
        settings.setValue(key + QStringLiteral(".key"), true);
        // Each text is split at the equals sign: "top=40" stores 40 under top, and "width=" stores
        // an empty text.
        for (const QString &wert : werte)
            settings.setValue(key + wert.section('=', 0, 0), wert.section('=', 1));
    }
    auto form = start();
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(form->pipe());
    QVERIFY(!form->statusPanel(2).isEmpty());
    QVERIFY(form->isVisible());
    form->close();
    platform::Registry registry;
    // Read through the program's own registry class. Matching the window's size shows that closing
    // replaced the unusable values with good ones.
    QCOMPARE(registry.readInteger(TMain_Form::registry_key, QStringLiteral("width")), form->width());
    QCOMPARE(registry.readInteger(TMain_Form::registry_key, QStringLiteral("height")), form->height());
}

void TestStartup::olderLayoutAdaptedOnlyAfterYes_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("answer"); // -1: no question expected
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("twice"); // an event's name held a second time, in another case
    // After a Yes the database carries the current version. In the rows with No or without a
    // question it stays at 1.1.0.0.
    QTest::newRow("ERWEITERT, yes") << "ERWEITERT" << 1 << db_upgrade::aktuelle_version() << "";
    QTest::newRow("ERWEITERT, yes, a name twice") << "ERWEITERT" << 1 << db_upgrade::aktuelle_version() << "hochzeit";
    QTest::newRow("ERWEITERT, no") << "ERWEITERT" << 0 << "1.1.0.0" << "hochzeit";
    QTest::newRow("SCHREIBEN is not asked") << "SCHREIBEN" << -1 << "1.1.0.0" << "";
}

void TestStartup::olderLayoutAdaptedOnlyAfterYes()
{
    QFETCH(QString, level);
    QFETCH(int, answer);
    QFETCH(QString, version);
    QFETCH(QString, twice);
    TestDatabase db;
    REQUIRE_DB(db);
    // Turns the new database back into the old layout before the program sees it, with the version
    // row and the column types that the checks below rely on.
    QVERIFY(makeOldLayout(db));
    // Adds a second event under number 8 whose name differs from an existing one only in case. The
    // change of layout has to rename it.
    if (!twice.isEmpty())
        QVERIFY(db.exec("insert into stimme (stimme_pk, art_stimme) values (8, '" + twice + "')"));
    QVERIFY(db.exec("update rolle set recht = '" + level + "' where name = 'root'"));
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    // For -1 no answer is scripted, because a user who may not change the layout is not to be
    // asked.
    if (answer == 1)
        m_messages->answerYes();
    else if (answer == 0)
        m_messages->answerNo();
    auto form = start();
    QCOMPARE(form->db_rolle, level);
    QCOMPARE(db.value("select recht from rolle where name = 'ver_db'"), version);
    // The type of the column plz tells the layouts apart independently of the version row: int(11)
    // before, varchar(10) after.
    QCOMPARE(plzColumnType(db), version == db_upgrade::aktuelle_version() ? "varchar(10)" : "int(11)");
    // The stored postcode must read the same whether or not its column was converted from number
    // to text.
    QCOMPARE(db.value("select plz from ort where ort_pk = 7"), "4109");
    if (answer < 0) {
        QVERIFY(m_messages->boxes().isEmpty());
        return;
    }
    // The question names the version found, so the user knows what is about to be changed.
    QVERIFY(m_messages->texts().value(0).contains("1.1.0.0"));
    QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
    // Renamed rows are listed with the outcome.
    if (answer == 1)
        QCOMPARE(m_messages->texts().value(1),
                 QStringLiteral("Die Datenbank wurde auf den Aufbau ") + db_upgrade::aktuelle_version() + " angepasst." +
                     (twice.isEmpty() ? QString()
                                      : "\nFest \"" + twice + "\" (Nr. 8) gab es mehrfach und heißt jetzt \"" + twice +
                                            " (2)\"."));
    else
        QCOMPARE(m_messages->boxes().size(), 1);
    // After a Yes "hochzeit" reads "hochzeit (2)", after a No it is unchanged. In the rows without
    // a double name there is no event 8, and the query gives an empty text.
    QCOMPARE(db.value("select art_stimme from stimme where stimme_pk = 8"),
             twice.isEmpty() ? QString() : twice + (answer == 1 ? " (2)" : ""));
}

// Builds main() around a QApplication, which the windows of these cases need. The moc include
// below supplies the code for the class declared in this source file.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
