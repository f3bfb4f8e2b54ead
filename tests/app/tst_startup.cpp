#include "app/db_frm.h"
#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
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
    void missingDbIniRunsDialogThenConnectsWithItsSettings();
    void missingDatabaseCreatedOnYes();
    void missingDatabaseNoEndsProgram();
    void failingCreationStopsStartup();
    void refusedLoginStopsStartupButLeavesWindowUsable_data();
    void refusedLoginStopsStartupButLeavesWindowUsable();
    void failingOpenPlusEndsProgram();
    void failingRightsReadContinuesReadOnly();
    void userWithoutRolleRowWorksReadOnly();
    void actionStatesFollowTheLevel_data();
    void actionStatesFollowTheLevel();
    void brokenWindowMemoryStopsStartup();

private:
    // Shows a new main window with a splash window up (minimum 0), which
    // runs the first showing. whileDialog runs when a modal dialog comes up.
    std::unique_ptr<TMain_Form> start(const std::function<void(QWidget *)> &whileDialog = {});
    void writeDbIni(const QString &user, const QString &pwd, const QString &schema);
    // A database user that may do everything in schema (or only what grants says).
    QString createUser(const QString &pwd, const QString &grants);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    // The program's data module, made by start() as the program makes it:
    // closed, without a database.
    std::unique_ptr<Tdm_main> m_program;
    QStringList m_dropDatabases;
    QStringList m_dropUsers;
};

namespace {

const QString question = QStringLiteral("Datanbank existiert nicht, soll sie angelegt werden?");
const QString appSentences =
    QStringLiteral(". Es ist ein Fehler in der Applikation aufgetreten. Programm wird beendet.");

bool schemaExists(const QString &name)
{
    const QString connection = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
    bool exists = false;
    {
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

QStringList enabledOf(const TMain_Form &form, const QStringList &names)
{
    QStringList on;
    for (const QString &name : names) {
        QAction *a = form.action(name);
        if (!a)
            return {QStringLiteral("missing ") + name};
        if (a->isEnabled())
            on << name;
    }
    return on;
}

const QStringList gated = {"acm_neu",    "acm_loeschen", "acm_ort", "acm_stimme", "acm_nummer", "acm_anrede",
                           "acm_rechte", "act_db",       "acm_pwd", "acm_index",  "acm_user", "acm_import"};

} // namespace

void TestStartup::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
}

void TestStartup::cleanup()
{
    if (SplashScreen)
        SplashScreen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_program.reset();
    m_messages.reset();
    m_home.reset();
    for (const QString &name : std::as_const(m_dropDatabases))
        TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(name));
    for (const QString &user : std::as_const(m_dropUsers))
        TestServer::adminExec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(user));
    m_dropDatabases.clear();
    m_dropUsers.clear();
}

std::unique_ptr<TMain_Form> TestStartup::start(const std::function<void(QWidget *)> &whileDialog)
{
    (new TSplashScreen(0))->showAndPaint();
    m_program = std::make_unique<Tdm_main>();
    auto form = std::make_unique<TMain_Form>();
    QObject guard;
    if (whileDialog)
        QTimer::singleShot(0, &guard, [&] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                whileDialog(dialog);
        });
    form->show();
    return form;
}

void TestStartup::writeDbIni(const QString &user, const QString &pwd, const QString &schema)
{
    db_ini::write(db_ini::fileName(), DbSettings{user, pwd, schema, TestServer::host()});
}

QString TestStartup::createUser(const QString &pwd, const QString &grants)
{
    const QString user = TestServer::uniqueName(QStringLiteral("gws")).left(30);
    QString error;
    if (!TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'").arg(user, pwd),
                               &error))
        qWarning("create user: %s", qPrintable(error));
    m_dropUsers << user;
    if (!TestServer::adminExec(grants.arg(user), &error))
        qWarning("grant: %s", qPrintable(error));
    return user;
}

void TestStartup::existingDatabaseGivesSessionLineAndClosesSplash()
{
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();
    QVERIFY(form->startupDone());
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + db.name());
    QCOMPARE(form->db_user, "root");
    QCOMPARE(form->db_rolle, "ERWEITERT");
    QVERIFY(SplashScreen.isNull());
    QVERIFY(form->isVisible());
    QVERIFY(form->pipe());
    // The session is the one of DB.ini, with its database.
    QSqlQuery query(dm_main->db_connection());
    QVERIFY(query.exec("select database()") && query.next());
    QCOMPARE(query.value(0).toString(), db.name());
}

void TestStartup::missingDbIniRunsDialogThenConnectsWithItsSettings()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(!QFile::exists(db_ini::fileName()));
    bool splashUp = false;
    QString dialogClass;
    auto form = start([&](QWidget *dialog) {
        dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        splashUp = SplashScreen && SplashScreen->isVisible();
        auto *frm = qobject_cast<Tfrm_db *>(dialog);
        if (!frm)
            return;
        frm->edt_user->setText(TestServer::user());
        frm->edt_pwd->setText(TestServer::password());
        frm->edt_schema->setText(db.name());
        frm->edt_server->setText(TestServer::host());
        frm->btn_test->click();
        if (frm->btn_ok->isEnabled())
            frm->btn_ok->click();
    });
    QCOMPARE(dialogClass, "Tfrm_db");
    QVERIFY(splashUp);
    QVERIFY(QFile::exists(db_ini::fileName()));
    QVERIFY(m_messages->errors().isEmpty());
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + db.name());
    QVERIFY(SplashScreen.isNull());
}

void TestStartup::missingDatabaseCreatedOnYes()
{
    const QString name = TestServer::uniqueName();
    m_dropDatabases << name;
    writeDbIni(TestServer::user(), TestServer::password(), name);
    m_messages->answerYes();
    auto form = start();
    QCOMPARE(m_messages->texts(), QStringList{question});
    QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
    QVERIFY(schemaExists(name));
    QCOMPARE(form->statusPanel(2), " root ERWEITERT " + name);
    QVERIFY(form->action("act_db")->isEnabled());
    QSqlQuery query(dm_main->db_connection());
    QVERIFY(query.exec("select recht from rolle where name = 'ver_db'") && query.next());
    QCOMPARE(query.value(0).toString(), "1.1.0.0");
}

void TestStartup::missingDatabaseNoEndsProgram()
{
    const QString name = TestServer::uniqueName();
    writeDbIni(TestServer::user(), TestServer::password(), name);
    m_messages->answerNo();
    auto form = start();
    QCOMPARE(m_messages->texts(), QStringList{question});
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(SplashScreen.isNull());
    QVERIFY(!schemaExists(name));
    QVERIFY(form->statusPanel(2).isEmpty());
    QVERIFY(!dm_main->db_connection().isOpen());
}

void TestStartup::failingCreationStopsStartup()
{
    // May log in, may create nothing.
    const QString user = createUser(QStringLiteral("pw"), QStringLiteral("GRANT USAGE ON *.* TO '%1'@'localhost'"));
    const QString name = TestServer::uniqueName();
    m_dropDatabases << name;
    writeDbIni(user, QStringLiteral("pw"), name);
    m_messages->answerYes();
    auto form = start();

    QCOMPARE(m_messages->boxes().first().text, question);
    const QStringList errors = m_messages->errors();
    QVERIFY2(errors.size() == 1, qPrintable(m_messages->texts().join('\n')));
    QVERIFY2(
        errors[0].endsWith(". DB kann nicht angelegt werden.. Datenbank kann nicht geöffnet werden." + appSentences),
        qPrintable(errors[0]));
    QVERIFY(!schemaExists(name));
    QVERIFY(SplashScreen.isNull());
    QVERIFY(form->isVisible());
    QVERIFY(form->statusPanel(2).isEmpty());
}

void TestStartup::refusedLoginStopsStartupButLeavesWindowUsable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");

    QTest::newRow("wrong password") << "root"
                                    << "falsch";
    QTest::newRow("unknown user") << "niemand_gw"
                                  << "";
}

void TestStartup::refusedLoginStopsStartupButLeavesWindowUsable()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(user, pwd, db.name());
    auto form = start();

    const QStringList errors = m_messages->errors();
    QVERIFY2(errors.size() == 2, qPrintable(m_messages->texts().join('\n')));
    QVERIFY2(errors[0].contains("Access denied") && errors[0].endsWith(". Anmeldung an Datenbank nicht möglich."),
             qPrintable(errors[0]));
    QVERIFY2(errors[1].endsWith(". Schema kann nicht ermittelt werden.. Datenbank kann nicht geöffnet werden." +
                                appSentences),
             qPrintable(errors[1]));
    // Our way on after such a stop: the splash window is gone and the window
    // stays open, with the connection dialog at hand; no rights were applied.
    QVERIFY(form->startupDone());
    QVERIFY(SplashScreen.isNull());
    QVERIFY(form->isVisible());
    QVERIFY(form->action("act_db")->isEnabled());
    QVERIFY(form->action("acm_neu")->isEnabled());
    QVERIFY(form->statusPanel(2).isEmpty());
    QVERIFY(!dm_main->db_connection().isOpen());
}

void TestStartup::failingOpenPlusEndsProgram()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // Sees every database in the catalogue but may open none of them.
    const QString user =
        createUser(QStringLiteral("pw"), QStringLiteral("GRANT SHOW DATABASES ON *.* TO '%1'@'localhost'"));
    writeDbIni(user, QStringLiteral("pw"), db.name());
    auto form = start();

    const QStringList errors = m_messages->errors();
    QVERIFY2(errors.size() == 2, qPrintable(m_messages->texts().join('\n')));
    QVERIFY2(errors[0].endsWith(". Benutzername oder Passwort ist falsch."), qPrintable(errors[0]));
    QCOMPARE(errors[1], "Die Datenbak kann nicht geöffnet werden.");
    QTRY_VERIFY(!form->isVisible());
    QVERIFY(SplashScreen.isNull());
}

void TestStartup::failingRightsReadContinuesReadOnly()
{
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("rename table rolle to rolle_alt"));
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();

    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].endsWith(" Die Rolle zum Benutzer kann nicht gefunden werden"), qPrintable(errors[0]));
    QCOMPARE(form->db_rolle, "LESEN");
    QCOMPARE(form->statusPanel(2), " root LESEN " + db.name());
    QVERIFY(!form->action("act_db")->isEnabled());
    QVERIFY(form->isVisible());
}

void TestStartup::userWithoutRolleRowWorksReadOnly()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString pwd = QStringLiteral("Süß 9");
    const QString user = createUser(pwd, QStringLiteral("GRANT ALL ON `") + db.name() + "`.* TO '%1'@'localhost'");
    writeDbIni(user, pwd, db.name());
    auto form = start();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(form->statusPanel(2), " " + user + " LESEN " + db.name());
    QCOMPARE(form->db_pwd, pwd);
}

void TestStartup::actionStatesFollowTheLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("usable"); // of the gated actions, in their order above

    QTest::newRow("LESEN") << "LESEN" << QStringList{};
    QTest::newRow("SCHREIBEN") << "SCHREIBEN" << QStringList{"acm_neu", "acm_loeschen", "acm_ort", "acm_import"};
    QTest::newRow("ERWEITERT") << "ERWEITERT" << QStringList{"acm_neu",    "acm_loeschen", "acm_ort",    "acm_stimme",
                                                             "acm_nummer", "acm_anrede",   "acm_rechte", "act_db",
                                                             "acm_import"};
    QTest::newRow("mixed case is read-only") << "Erweitert" << QStringList{};
}

void TestStartup::actionStatesFollowTheLevel()
{
    QFETCH(QString, level);
    QFETCH(QStringList, usable);
    TestDatabase db;
    REQUIRE_DB(db);
    QVERIFY(db.exec("update rolle set recht = '" + level + "' where name = 'root'"));
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    auto form = start();
    QVERIFY(m_messages->boxes().isEmpty());
    QCOMPARE(form->db_rolle, level);
    QCOMPARE(enabledOf(*form, gated), usable);
    QCOMPARE(enabledOf(*form, ungatedActions()), ungatedActions());
}

void TestStartup::brokenWindowMemoryStopsStartup()
{
    TestDatabase db;
    REQUIRE_DB(db);
    writeDbIni(TestServer::user(), TestServer::password(), db.name());
    {
        // Left by a run that never closed normally: the key without all its values.
        platform::Registry registry;
        registry.writeInteger(TMain_Form::registry_key, QStringLiteral("top"), 40);
        registry.writeInteger(TMain_Form::registry_key, QStringLiteral("left"), 30);
        registry.sync();
    }
    auto form = start();
    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].endsWith("'width'. Registry kann nicht gelesen werden" + appSentences), qPrintable(errors[0]));
    QVERIFY(!form->pipe());
    QVERIFY(form->statusPanel(2).isEmpty());
    QVERIFY(SplashScreen.isNull());
    QVERIFY(form->isVisible());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
