#include "app/db_frm.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "platform/password_protect.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>

#include <functional>

// The connection dialog and the command around it, driven through the real
// modal loop against the test server.
class TestDbFrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void refusedWhileCardsAreOpen_data();
    void refusedWhileCardsAreOpen();
    void opensWithSavedSettingsAndOkDisabled();
    void helpButtonAndF1AskForTopic107();
    void successfulTestReportsServerAndEnablesOk();
    void failedTestDisablesOkAndKeepsDialogOpen_data();
    void failedTestDisablesOkAndKeepsDialogOpen();
    void missingDatabase_data();
    void missingDatabase();
    void okSavesProtectedSettingsAndReconnects();
    void cancelReconnectsWithSavedSettings();
    void unwritableDbIniEscapesAfterOk();
    void serverListIsSavedAndReadBack_data();
    void serverListIsSavedAndReadBack();
    void badServerListIsRefused_data();
    void badServerListIsRefused();
    void unchangedDbIniStaysByteForByte();

private:
    // Runs the command; once its dialog is up, body gets it. A dialog the
    // body leaves open (a failed check) is cancelled. False when no dialog
    // came up.
    bool runDialog(int openCards, const std::function<void(Tfrm_db &)> &body,
                   const std::function<void(int)> &help = {});
    void saveSettings(const QString &user, const QString &pwd, const QString &schema);
    // current_user() and database() of the program's connection.
    QStringList session();

    QString m_user;
    const QString m_pwd = QStringLiteral("Grüße 7");
    QStringList m_dropLater;
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
};

namespace {

const QString question = QStringLiteral("Datanbank existiert nicht, soll sie angelegt werden?");
const QString loginFailed = QStringLiteral("Anmeldung an die Datenbank ist nicht möglich!");

void fill(Tfrm_db &dlg, const QString &user, const QString &pwd, const QString &schema,
          const QString &server = TestServer::host())
{
    dlg.edt_user->setText(user);
    dlg.edt_pwd->setText(pwd);
    dlg.edt_schema->setText(schema);
    dlg.edt_server->setText(server);
}

// QTest::keyClicks cannot type umlauts; one key event per character can.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QStringList memoLines(const Tfrm_db &dlg)
{
    return dlg.mem_db->toPlainText().split(QLatin1Char('\n'));
}

} // namespace

void TestDbFrm::initTestCase()
{
    m_user = TestServer::uniqueName(QStringLiteral("gwu")).left(30);
    QString error;
    QVERIFY2(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2'")
                                       .arg(m_user, m_pwd),
                                   &error),
             qPrintable(error));
    QVERIFY2(TestServer::adminExec(
                 QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO '%1'@'localhost'").arg(m_user), &error),
             qPrintable(error));
}

void TestDbFrm::cleanupTestCase()
{
    TestServer::adminExec(QStringLiteral("DROP USER IF EXISTS '%1'@'localhost'").arg(m_user));
}

void TestDbFrm::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
}

void TestDbFrm::cleanup()
{
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_messages.reset();
    m_home.reset();
    for (const QString &name : std::as_const(m_dropLater))
        TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(name));
    m_dropLater.clear();
}

bool TestDbFrm::runDialog(int openCards, const std::function<void(Tfrm_db &)> &body,
                          const std::function<void(int)> &help)
{
    bool seen = false;
    FakeDialogs dialogs;
    dialogs.answerDialogs([&](QDialog &d) {
        auto *dlg = qobject_cast<Tfrm_db *>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        seen = true;
        FakeDialogs::showModal(d);
        body(*dlg);
        if (dlg->isVisible())
            dlg->reject();
        return d.result();
    });
    run_db_dialog(nullptr, openCards, help);
    return seen;
}

void TestDbFrm::saveSettings(const QString &user, const QString &pwd, const QString &schema)
{
    db_ini::write(db_ini::fileName(), DbSettings{user, pwd, schema, TestServer::host()});
}

QStringList TestDbFrm::session()
{
    QSqlQuery query(dm_main->db_connection());
    if (!query.exec(QStringLiteral("select current_user(), database()")) || !query.next())
        return {QStringLiteral("<no session>")};
    return {query.value(0).toString(), query.value(1).toString()};
}

void TestDbFrm::refusedWhileCardsAreOpen_data()
{
    QTest::addColumn<int>("openCards");
    QTest::newRow("one card") << 1;
    QTest::newRow("several cards") << 4;
}

void TestDbFrm::refusedWhileCardsAreOpen()
{
    QFETCH(int, openCards);
    Tdm_main dm;
    const bool opened = runDialog(openCards, [](Tfrm_db &) {});
    QVERIFY(!opened);
    QCOMPARE(m_messages->boxes().size(), 1);
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Information);
    QCOMPARE(m_messages->boxes().first().text, "Es sind noch Karteikarten offen. Bitte alles schliessen.");
    QVERIFY(!dm.db_connection().isOpen());
}

void TestDbFrm::opensWithSavedSettingsAndOkDisabled()
{
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(m_user, m_pwd, db.name());
    const bool opened = runDialog(0, [&](Tfrm_db &dlg) {
        QCOMPARE(dlg.windowTitle(), "Datenbank Anmeldung");
        QCOMPARE(dlg.size(), QSize(315, 332));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dlg.mem_db->size(), QSize(281, 121));
        QVERIFY(dlg.mem_db->isReadOnly());
        QCOMPARE(dlg.edt_user->text(), m_user);
        QCOMPARE(dlg.edt_pwd->text(), m_pwd);
        QCOMPARE(dlg.edt_pwd->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg.edt_schema->text(), db.name());
        QCOMPARE(dlg.edt_server->text(), TestServer::host());
        for (const char *name : {"edt_user", "edt_pwd", "edt_schema", "edt_server", "btn_test", "mem_db", "btn_ok",
                                 "btn_abbrechen", "btn_hilfe"})
            QVERIFY2(dlg.findChild<QWidget *>(QString::fromLatin1(name)), name);
        QCOMPARE(dlg.btn_test->text(), "Testen");
        QCOMPARE(dlg.btn_abbrechen->text(), "Abbrechen");

        QVERIFY(!dlg.btn_ok->isEnabled());
        QTest::keyClick(dlg.edt_user, Qt::Key_Return);
        QTest::keyClick(dlg.edt_schema, Qt::Key_Enter);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.mem_db->toPlainText().isEmpty());

        // Return on the focused "Testen" runs the test and keeps the dialog.
        QTest::keyClick(dlg.btn_test, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QCOMPARE(memoLines(dlg).size(), 7);
        QVERIFY(dlg.btn_ok->isEnabled());
        QVERIFY(!dlg.btn_hilfe->isEnabled()); // nobody to show help
    });
    QVERIFY(opened);
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestDbFrm::helpButtonAndF1AskForTopic107()
{
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    QList<int> topics;
    runDialog(
        0,
        [&](Tfrm_db &dlg) {
            QVERIFY(dlg.btn_hilfe->isEnabled());
            dlg.btn_hilfe->click();
            QVERIFY(dlg.isVisible());
            dlg.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dlg));
            QTest::keyClick(dlg.edt_schema, Qt::Key_F1);
            QVERIFY(dlg.isVisible());
        },
        [&](int topic) { topics << topic; });
    QCOMPARE(topics, QList<int>({107, 107}));
}

void TestDbFrm::successfulTestReportsServerAndEnablesOk()
{
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    runDialog(0, [&](Tfrm_db &dlg) {
        fill(dlg, QString(), QString(), db.name());
        type(dlg.edt_user, m_user);
        type(dlg.edt_pwd, m_pwd);
        dlg.mem_db->setPlainText(QStringLiteral("vom letzten Mal"));
        dlg.btn_test->click();
        const QStringList lines = memoLines(dlg);
        const QStringList labels = {"Version: ", "Aktuelle Zeit: ", "Benutzer: ", "Aktueller Benutzer: ",
                                    "Nutzer: ", "Systemnutzer: ", "Schema: "};
        QCOMPARE(lines.size(), labels.size());
        for (int i = 0; i < labels.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(labels.at(i)), qPrintable(lines.at(i)));
        QVERIFY(lines.at(0).contains("MariaDB"));
        QCOMPARE(lines.at(2), "Benutzer: " + m_user + "@localhost");
        // The test logs in to the server alone; an existing database is
        // only checked, not chosen.
        QCOMPARE(lines.at(6), "Schema: ");
        QVERIFY(dlg.btn_ok->isEnabled());
        QVERIFY(dlg.isVisible());
        QCOMPARE(session(), QStringList({m_user + "@localhost", QString()}));
    });
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestDbFrm::failedTestDisablesOkAndKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("schema"); // empty: the test database
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("serverSays"); // empty: no error box
    QTest::addColumn<QString>("boxEnds");

    const QString localhost = TestServer::host();
    const QString refused = ". Benutzername oder Passwort ist falsch.";
    QTest::newRow("wrong password") << m_user << "falsch" << "" << localhost << false << "Access denied" << refused;
    QTest::newRow("unknown user") << "niemand_da" << m_pwd << "" << localhost << false << "Access denied" << refused;
    QTest::newRow("server unreachable") << m_user << m_pwd << "" << TestServer::unreachableHost() << false
                                        << "Unknown server host" << "ist nicht erreichbar";
    QTest::newRow("database cannot be created") << m_user << m_pwd << QString(70, 'x') << localhost << true << ""
                                                << "";
}

void TestDbFrm::failedTestDisablesOkAndKeepsDialogOpen()
{
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, schema);
    QFETCH(QString, server);
    QFETCH(bool, asked);
    QFETCH(QString, serverSays);
    QFETCH(QString, boxEnds);

    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    runDialog(0, [&](Tfrm_db &dlg) {
        dlg.btn_test->click(); // a good test first: OK must become disabled again
        QVERIFY(dlg.btn_ok->isEnabled());
        fill(dlg, user, pwd, schema.isEmpty() ? db.name() : schema, server);
        if (asked)
            m_messages->answerYes();
        dlg.btn_test->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.mem_db->toPlainText(), loginFailed);
        QVERIFY(!dlg.btn_ok->isEnabled());
    });

    QStringList seen;
    for (const FakeMessages::Box &box : m_messages->boxes())
        seen << (box.kind == msg::Kind::Confirmation ? "?" + box.text : box.text);
    QStringList expected;
    if (asked)
        expected << "?" + question;
    if (!serverSays.isEmpty()) {
        QCOMPARE(m_messages->errors().size(), 1);
        const QString box = m_messages->errors().first();
        QVERIFY2(box.contains(serverSays, Qt::CaseInsensitive), qPrintable(box));
        QVERIFY2(boxEnds.startsWith(". ") ? box.endsWith(boxEnds) : box.contains(boxEnds), qPrintable(box));
        expected << box;
    }
    QCOMPARE(seen, expected);
    // Cancel went back to the saved settings.
    QCOMPARE(session(), QStringList({"root@localhost", db.name()}));
}

void TestDbFrm::missingDatabase_data()
{
    QTest::addColumn<bool>("createWhileTesting");
    QTest::newRow("No in the test, Yes after OK") << false;
    QTest::newRow("Yes in the test") << true;
}

void TestDbFrm::missingDatabase()
{
    QFETCH(bool, createWhileTesting);
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    const QString missing = TestServer::uniqueName(QStringLiteral("gwneu"));
    m_dropLater << missing;

    runDialog(0, [&](Tfrm_db &dlg) {
        fill(dlg, TestServer::user(), TestServer::password(), missing);
        m_messages->answer(createWhileTesting ? msg::Answer::Yes : msg::Answer::No);
        dlg.btn_test->click();
        QCOMPARE(m_messages->boxes().size(), 1);
        QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Confirmation);
        QCOMPARE(m_messages->boxes().first().text, question);
        const QStringList lines = memoLines(dlg);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.last(), createWhileTesting ? "Schema: " + missing : QStringLiteral("Schema: "));
        QVERIFY(dlg.btn_ok->isEnabled());
        if (!createWhileTesting)
            m_messages->answerYes(); // OK asks again
        dlg.btn_ok->click();
    });

    QCOMPARE(m_messages->boxes().size(), createWhileTesting ? 1 : 2);
    QCOMPARE(m_messages->texts().last(), question);
    QCOMPARE(m_messages->unansweredLeft(), 0);
    QCOMPARE(dm_main->db_connection().databaseName(), missing);
    QVERIFY(dm_main->db_connection().isOpen());
    QCOMPARE(session(), QStringList({"root@localhost", missing}));
    QSqlQuery rows(dm_main->db_connection());
    QVERIFY(rows.exec(QStringLiteral("select count(*) from rolle")));
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toInt(), 3); // the schema script's first rows
    QCOMPARE(db_ini::readOrDefaults(db_ini::fileName()).name, missing);
}

void TestDbFrm::okSavesProtectedSettingsAndReconnects()
{
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    runDialog(0, [&](Tfrm_db &dlg) {
        fill(dlg, m_user, m_pwd, db.name());
        dlg.btn_test->click();
        QVERIFY(dlg.btn_ok->isEnabled());
        // What counts are the edits when OK is pressed.
        dlg.edt_server->setText(QStringLiteral("localhost"));
        dlg.btn_ok->click();
    });
    QVERIFY(m_messages->boxes().isEmpty()); // the database exists: no question

    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), "[DB]");
    QCOMPARE(lines.at(1), "user=" + m_user);
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("pwd=") + platform::protectedMarker), qPrintable(lines.at(2)));
    QVERIFY(!lines.at(2).contains(m_pwd));
    QCOMPARE(lines.at(3), "name=" + db.name());
    QCOMPARE(lines.at(4), "server=localhost");
    QCOMPARE(db_ini::readOrDefaults(db_ini::fileName()).pwd, m_pwd);

    const QSqlDatabase connection = dm_main->db_connection();
    QVERIFY(connection.isOpen());
    QCOMPARE(connection.userName(), m_user);
    QCOMPARE(connection.databaseName(), db.name());
    QCOMPARE(session(), QStringList({m_user + "@localhost", db.name()}));
}

void TestDbFrm::cancelReconnectsWithSavedSettings()
{
    TestDatabase db;
    REQUIRE_DB(db);
    const QString other = TestServer::uniqueName(QStringLiteral("gwanders"));
    m_dropLater << other;
    QVERIFY(TestServer::adminExec("CREATE DATABASE " + Tdm_main::quoteIdentifier(other)));
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    runDialog(0, [&](Tfrm_db &dlg) {
        fill(dlg, m_user, m_pwd, other);
        dlg.btn_test->click();
        QVERIFY(dlg.btn_ok->isEnabled());
        QCOMPARE(session(), QStringList({m_user + "@localhost", QString()}));
        dlg.btn_abbrechen->click();
    });

    QVERIFY(m_messages->boxes().isEmpty());
    const QSqlDatabase connection = dm_main->db_connection();
    QVERIFY(connection.isOpen());
    QCOMPARE(connection.userName(), TestServer::user());
    QCOMPARE(connection.databaseName(), db.name());
    QCOMPARE(session(), QStringList({"root@localhost", db.name()}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestDbFrm::unwritableDbIniEscapesAfterOk()
{
    TestDatabase db;
    REQUIRE_DB(db);
    // A folder where the file should be: it can be neither read nor replaced.
    QVERIFY(QDir().mkpath(db_ini::fileName()));
    QString escaped;
    try {
        runDialog(0, [&](Tfrm_db &dlg) {
            QCOMPARE(dlg.edt_schema->text(), "feierbuch"); // unreadable file: the defaults
            fill(dlg, TestServer::user(), TestServer::password(), db.name());
            dlg.btn_test->click();
            dlg.btn_ok->click();
        });
    } catch (const AppError &e) {
        escaped = e.message();
    }
    QVERIFY(!escaped.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(m_messages->errors().first().endsWith(". Datenbankeinstieg kann nicht ermittelt werden."));
}

void TestDbFrm::serverListIsSavedAndReadBack_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Nothing listens on port 1: the session goes on to the next server.
    QTest::newRow("first answers") << " localhost , 127.0.0.1:1 " << "localhost,127.0.0.1:1";
    QTest::newRow("first does not answer") << "127.0.0.1:1,  localhost" << "127.0.0.1:1,localhost";
}

void TestDbFrm::serverListIsSavedAndReadBack()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    runDialog(0, [&](Tfrm_db &dlg) {
        QCOMPARE(dlg.mem_db->placeholderText(), Tfrm_db::server_hint);
        fill(dlg, m_user, m_pwd, db.name(), QString());
        type(dlg.edt_server, typed);
        dlg.btn_test->click();
        QVERIFY2(dlg.btn_ok->isEnabled(), qPrintable(dlg.mem_db->toPlainText()));
        dlg.btn_ok->click();
    });
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(4), "server=" + stored);
    QCOMPARE(session(), QStringList({m_user + "@localhost", db.name()}));

    // Read back, the dialog shows the list, and a test with it connects again.
    runDialog(0, [&](Tfrm_db &dlg) {
        QCOMPARE(dlg.edt_server->text(), stored);
        dlg.btn_test->click();
        QVERIFY(dlg.btn_ok->isEnabled());
    });
    QCOMPARE(session(), QStringList({m_user + "@localhost", db.name()}));
}

void TestDbFrm::badServerListIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty entry") << "localhost,,127.0.0.1"
                                 << "In der Liste der Server ist ein Eintrag leer. Mehrere Server werden mit je einem "
                                    "Komma getrennt, etwa: db1.example.org, db2.example.org:3307";
    QTest::newRow("port out of range") << "localhost, 127.0.0.1:99999"
                                       << "Der Port in \u201e127.0.0.1:99999\u201c muss eine Zahl von 1 bis 65535 sein.";
    QTest::newRow("blank in a name") << "local host" << "\u201elocal host\u201c ist kein Server.";
    QTest::newRow("named twice") << "localhost,LOCALHOST" << "\u201eLOCALHOST\u201c steht zweimal in der Liste der Server.";
}

void TestDbFrm::badServerListIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    runDialog(0, [&](Tfrm_db &dlg) {
        dlg.btn_test->click();
        QVERIFY(dlg.btn_ok->isEnabled());
        dlg.edt_server->clear();
        type(dlg.edt_server, typed);
        // OK with the list changed after the test: refused, the dialog stays.
        dlg.btn_ok->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().startsWith(reason), qPrintable(m_messages->errors().first()));
        // The test tries no server with it.
        dlg.btn_test->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_messages->errors().size(), 2);
        QCOMPARE(m_messages->errors().last(), m_messages->errors().first());
        QCOMPARE(dlg.mem_db->toPlainText(), "Die Angabe der Server stimmt nicht.");
        QVERIFY(!dlg.btn_ok->isEnabled());
    });
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(session(), QStringList({"root@localhost", db.name()}));
}

void TestDbFrm::unchangedDbIniStaysByteForByte()
{
    TestDatabase db;
    REQUIRE_DB(db);
    saveSettings(TestServer::user(), TestServer::password(), db.name());
    // Written by hand around what the program wrote: a comment, another section.
    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::Append));
    file.write("; von Hand\n\n[Fenster]\nbreite=800\n");
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    runDialog(0, [&](Tfrm_db &dlg) {
        // Retyped the same: still nothing changed.
        dlg.edt_server->clear();
        type(dlg.edt_server, "  " + TestServer::host() + " ");
        dlg.btn_test->click();
        QVERIFY(dlg.btn_ok->isEnabled());
        dlg.btn_ok->click();
    });
    QVERIFY(m_messages->boxes().isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    QCOMPARE(session(), QStringList({"root@localhost", db.name()}));

    // A changed server is written (the check above can fail).
    runDialog(0, [&](Tfrm_db &dlg) {
        dlg.edt_server->setText(TestServer::host() + ",127.0.0.1:1");
        dlg.btn_test->click();
        dlg.btn_ok->click();
    });
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    QVERIFY(after != before);
    QVERIFY(after.contains(QByteArray(QByteArray("\nserver=") + TestServer::host().toUtf8() + ",127.0.0.1:1\n")));
    QVERIFY(after.contains("[Fenster]\nbreite=800\n"));
}

QTEST_MAIN(TestDbFrm)
#include "tst_db_frm.moc"
