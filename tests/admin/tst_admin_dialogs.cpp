/*
 * Drives the password dialog, the account list and the account editor against a real MariaDB
 * server and checks both what the widgets show and what the server holds afterwards. Modal dialogs
 * are answered by callbacks handed to FakeDialogs before the command that opens them is started,
 * and message boxes are collected in FakeMessages. The dialogs work on the connection of the data
 * module, while the outcome is checked beside them through TestServer, the test database or a
 * login of its own. The database is made anew for each test, but accounts belong to the whole
 * server, so they have to be dropped by name afterwards.
 */
#include "admin/admin_commands.h"
#include "admin/dlg_passwort.h"
#include "admin/dlg_user.h"
#include "admin/dlg_user_mod.h"
#include "app/f_main.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "lost_answer.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTest>

#include <optional>

namespace {

// The accounts ANNA and BERT (locked) on the server, which the list shows,
// with their levels.
bool createCatalogue(TestDatabase &db)
{
    // OR REPLACE lets this run over accounts an aborted run left behind. The chain stops at the
    // first statement that fails, so false may leave part of the catalogue in place. The level
    // sits in rolle under the bare name, without the host.
    return TestServer::adminExec("CREATE OR REPLACE USER 'ANNA'@'localhost' IDENTIFIED BY 'anna'") &&
           TestServer::adminExec("CREATE OR REPLACE USER 'BERT'@'localhost' ACCOUNT LOCK") &&
           db.exec("insert into rolle (name, recht) values ('ANNA', 'SCHREIBEN'), ('BERT', 'LESEN')");
}

// Connects the data module as user into db (or back as the test server's user).
bool connectAs(const QString &user, const QString &pwd, const QString &db)
{
    // Copies of a QSqlDatabase share one connection, so the changes made here reach the data
    // module. New credentials count only from the next open(), hence the close() first.
    QSqlDatabase connection = dm_main->db_connection();
    connection.close();
    connection.setUserName(user);
    connection.setPassword(pwd);
    connection.setDatabaseName(db);
    return connection.open();
}

// An account that may do everything in db and read the server's accounts,
// but not manage them.
bool createClerk(const QString &db)
{
    // The rights on db let this account change rolle, but DROP USER needs the global right CREATE
    // USER, which is not granted. That makes the second step of a deletion fail while the first
    // one can work.
    return TestServer::adminExec("CREATE OR REPLACE USER 'GWCLERK'@'localhost' IDENTIFIED BY 'pw'") &&
           TestServer::adminExec("GRANT ALL ON `" + db + "`.* TO 'GWCLERK'@'localhost'") &&
           TestServer::adminExec("GRANT SELECT ON mysql.user TO 'GWCLERK'@'localhost'") &&
           TestServer::adminExec("GRANT SELECT ON mysql.global_priv TO 'GWCLERK'@'localhost'");
}

// Tries a real login on a second connection, so that the data module's own connection and user
// stay as they are. False also when the account is locked.
bool canLogin(const QString &user, const QString &pwd)
{
    bool ok = false;
    {
        // The clone takes over driver, host and options of the data module's connection; only
        // database and credentials are replaced.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(dm_main->db_connection(), QStringLiteral("probe"));
        // No database is selected: ANNA has no rights on the test database, and choosing it would
        // make a correct password look wrong.
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(pwd);
        ok = db.open();
    }
    // The handle must be gone before its connection is removed, or Qt warns that it is still in
    // use; the inner block above ends its life in time.
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return ok;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and again for each row of
// its _data function, so no row sees accounts or messages of the row before.
class TestAdminDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwortClosingCheck_data();
    void passwortClosingCheck();
    void passwortCancelAlwaysCloses();
    void passwortButtonHints();
    void passwortCommand_data();
    void passwortCommand();

    void userModClosingCheck_data();
    void userModClosingCheck();
    void userModOffersOnlyWhatIsKept();
    void userListFailsOnThisServerOnce();
    void userListShowsCatalogue();
    void deleteRemovesRolleRowFirst_data();
    void deleteRemovesRolleRowFirst();
    void changeAccount_data();
    void changeAccount();
    void changeOfUnknownAccountShowsNoDialog();
    void createReachesServerWithDialogValues();

private:
    void selectRow(Tdlg_user &dialog, const QString &name);
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<FakeMessages> m_messages;
};

// Sets up home, database and message recorder in this order; cleanup() takes them down in reverse.
void TestAdminDialogs::init()
{
    m_home = std::make_unique<TempHome>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
    m_messages = std::make_unique<FakeMessages>();
}

void TestAdminDialogs::cleanup()
{
    // A test may have left the data module logged in as GWCLERK. It goes back to the test server's
    // user before the database is given up.
    if (m_db)
        connectAs(TestServer::user(), TestServer::password(), m_db->name());
    // Covers the accounts of all tests here except passwortCommand, which drops its own. IF EXISTS
    // lets tests pass through that made none of them. The doubled quote is SQL for a single one,
    // so the name dropped is the one createReachesServerWithDialogValues makes.
    TestServer::adminExec("DROP USER IF EXISTS 'ANNA'@'localhost', 'BERT'@'localhost', 'GWCLERK'@'localhost', "
                          "'neu\"`''%ü'@'%', 'ANNA'@'%', 'Anna'@'localhost'");
    m_messages.reset();
    m_db.reset();
    m_home.reset();
}

// One row with everything right, then rows that each break a single condition, so that a failing
// row names the condition.
void TestAdminDialogs::passwortClosingCheck_data()
{
    QTest::addColumn<QString>("alt");
    QTest::addColumn<QString>("neu");
    QTest::addColumn<QString>("test");
    QTest::addColumn<bool>("closes");
    QTest::newRow("all filled, confirmed") << "alt"
                                           << "neu"
                                           << "neu" << true;
    QTest::newRow("old empty") << ""
                               << "neu"
                               << "neu" << false;
    QTest::newRow("new empty") << "alt"
                               << ""
                               << "neu" << false;
    QTest::newRow("confirmation empty") << "alt"
                                        << "neu"
                                        << "" << false;
    // Differs only in the case of the first letter: the comparison must be case-sensitive.
    QTest::newRow("confirmation differs") << "alt"
                                          << "neu"
                                          << "Neu" << false;
}

// OK closes the dialog only with all three fields filled and both new passwords equal. Otherwise
// it stays open, empties every field and puts the cursor back to the first.
void TestAdminDialogs::passwortClosingCheck()
{
    QFETCH(QString, alt);
    QFETCH(QString, neu);
    QFETCH(QString, test);
    QFETCH(bool, closes);
    Tdlg_passwort dialog;
    dialog.show();
    QCOMPARE(dialog.edt_alt->maxLength(), 8);
    QCOMPARE(dialog.edt_neu->echoMode(), QLineEdit::Password);
    // Focus starts in the last field, so that finding it in edt_alt afterwards proves the refusal
    // moved it.
    dialog.edt_neu_test->setFocus();
    dialog.edt_alt->setText(alt);
    dialog.edt_neu->setText(neu);
    dialog.edt_neu_test->setText(test);
    QTest::mouseClick(dialog.btn_ok, Qt::LeftButton);
    QCOMPARE(dialog.isVisible(), !closes);
    if (closes) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.edt_neu->text(), neu);
    } else {
        QVERIFY(dialog.edt_alt->text().isEmpty());
        QVERIFY(dialog.edt_neu->text().isEmpty());
        QVERIFY(dialog.edt_neu_test->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), dialog.edt_alt);
    }
    // A refusal is shown by the emptied fields alone, without a message box.
    QVERIFY(m_messages->boxes().isEmpty());
}

// Leaves the dialog once by the button and once by Escape, with an input that OK would refuse.
void TestAdminDialogs::passwortCancelAlwaysCloses()
{
    for (bool escape : {false, true}) {
        Tdlg_passwort dialog;
        dialog.show();
        dialog.edt_neu->setText("x");
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.btn_cancel, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

// Short hint as tool tip, long hint in the status line, as on every control.
void TestAdminDialogs::passwortButtonHints()
{
    Tdlg_passwort dialog;
    QCOMPARE(dialog.btn_ok->toolTip(), "OK");
    QCOMPARE(dialog.btn_ok->statusTip(), "Daten speichern");
    QCOMPARE(dialog.btn_cancel->toolTip(), "Abbrechen");
    QCOMPARE(dialog.btn_cancel->statusTip(), "Daten verwerfen");
}

// The password changes only when the old one is typed correctly and the dialog is confirmed; each
// of the other rows breaks one of the two.
void TestAdminDialogs::passwortCommand_data()
{
    QTest::addColumn<QString>("altTyped");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("changes");
    QTest::newRow("right old password") << "alt1" << false << true;
    QTest::newRow("wrong old password") << "falsch" << false << false;
    QTest::newRow("cancelled") << "alt1" << true << false;
}

// Runs the whole command, from the form's stored credentials through the dialog to the server, on
// an account made for this row.
void TestAdminDialogs::passwortCommand()
{
    QFETCH(QString, altTyped);
    QFETCH(bool, cancel);
    QFETCH(bool, changes);
    const QString user = TestServer::uniqueName("pc").left(32);
    const QString account = "'" + user + "'@'localhost'";
    QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'alt1'"));
    // The name is unique to this run and unknown to cleanup(), so the guard drops the account,
    // also when a failed check returns early.
    auto drop = qScopeGuard([&] { TestServer::adminExec("DROP USER IF EXISTS " + account); });

    TMain_Form form;
    admin_commands::install(form);
    form.db_user = user;
    form.db_pwd = "alt1";
    QVERIFY(!form.action("acm_pwd")->isEnabled()); // switched off, but its handler works
    bool answered = false;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &d) {
        FakeDialogs::showModal(d);
        // QVERIFY and QCOMPARE leave the enclosing function with a plain return, which a callback
        // returning int cannot have. They stand in an inner function without a result, so that the
        // callback can still return one. The other dialog callbacks below do the same.
        [&] {
            auto *dlg = qobject_cast<Tdlg_passwort *>(&d);
            QVERIFY(dlg);
            answered = true;
            if (cancel) {
                QTest::mouseClick(dlg->btn_cancel, Qt::LeftButton);
                return;
            }
            dlg->edt_alt->setText(altTyped);
            dlg->edt_neu->setText("neu'2\\");
            dlg->edt_neu_test->setText("neu'2\\");
            QTest::mouseClick(dlg->btn_ok, Qt::LeftButton);
        }();
        return d.result();
    });
    admin_commands::act_passwortExecute(form);
    // Without this the cancelled row would pass even if no dialog had appeared.
    QVERIFY(answered);
    // The command must leave no wait cursor behind, whichever way it ended.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (changes) {
        QCOMPARE(m_messages->texts(), QStringList{"Passwort wurde erfolgreich geändert"});
        // The form's stored password follows the server's, and only after a successful change; the
        // other branch checks that it stayed.
        QCOMPARE(form.db_pwd, "neu'2\\");
        QVERIFY(canLogin(user, "neu'2\\"));
    } else {
        QCOMPARE(form.db_pwd, "alt1");
        QVERIFY(canLogin(user, "alt1"));
        // A wrong old password gives exactly one box, an error; cancelling gives none.
        QCOMPARE(m_messages->errors().size(), cancel ? 0 : 1);
        QCOMPARE(m_messages->texts().size(), cancel ? 0 : 1);
    }
}

// An empty warning means that the dialog closes; otherwise it stays open and shows exactly this
// text.
void TestAdminDialogs::userModClosingCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("rolle"); // index, -1 for none
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("changing");
    QTest::newRow("complete") << "anna"
                              << "pw" << 0 << "" << false;
    // An empty password is accepted here because it means that the old one is kept. The same input
    // for a new account is refused in the row "no password".
    QTest::newRow("changing, password kept") << "anna"
                                             << "" << 0 << "" << true;
    QTest::newRow("changing, no role") << "anna"
                                       << "" << -1 << "Dem Benutzername muss eine Rolle zugeteilt werden" << true;
    QTest::newRow("no name") << ""
                             << "pw" << 0 << "Benutzername und Passwort müssen vorhanden sein" << false;
    QTest::newRow("no password") << "anna"
                                 << "" << 0 << "Benutzername und Passwort müssen vorhanden sein" << false;
    QTest::newRow("no role") << "anna"
                             << "pw" << -1 << "Dem Benutzername muss eine Rolle zugeteilt werden" << false;
}

// Calls accept() directly, so that the check itself is tested and not the button.
void TestAdminDialogs::userModClosingCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, rolle);
    QFETCH(QString, warning);
    QFETCH(bool, changing);
    Tdlg_user_mod dialog;
    if (changing)
        dialog.setChanging();
    dialog.show();
    dialog.cmb_rolle->addItems({"LESEN", "ERWEITERT"});
    // Set after the items, since a combo box selects its first item when it is filled; -1 takes
    // that selection away again.
    dialog.cmb_rolle->setCurrentIndex(rolle);
    dialog.edt_name->setText(name);
    dialog.edt_password->setText(password);
    dialog.accept();
    QCOMPARE(dialog.isVisible(), !warning.isEmpty());
    QCOMPARE(m_messages->texts(), warning.isEmpty() ? QStringList{} : QStringList{warning});
    dialog.reject(); // Cancel closes without checks
    QVERIFY(!dialog.isVisible());
    // Still the count from accept(): closing by reject() adds no second warning.
    QCOMPARE(m_messages->texts().size(), warning.isEmpty() ? 0 : 1);
}

// The fields MariaDB has no place for cannot be typed into, and say why.
void TestAdminDialogs::userModOffersOnlyWhatIsKept()
{
    Tdlg_user_mod dialog;
    for (QLineEdit *e : {dialog.edt_id, dialog.edt_grpid, dialog.edt_vorname, dialog.edt_m_name, dialog.edt_nachname,
                         dialog.edt_privilege}) {
        QVERIFY2(!e->isEnabled(), qPrintable(e->objectName()));
        QVERIFY(e->toolTip().contains("MariaDB speichert"));
    }
    for (QLineEdit *e : {dialog.edt_name, dialog.edt_sys_name, dialog.edt_grpname, dialog.edt_password})
        QVERIFY2(e->isEnabled() && !e->isReadOnly(), qPrintable(e->objectName()));
    // The server's role names feed the completer and end the tool tip, joined by a comma and a
    // blank.
    dialog.setServerRoles({"kasse", "saal"});
    QVERIFY(dialog.edt_grpname->completer());
    QVERIFY(dialog.edt_grpname->toolTip().endsWith("kasse, saal"));
}

// A failed reading must leave an empty list and one error, not an error for every time the window
// gets the focus. The table need not be renamed back, as the database belongs to this test alone.
void TestAdminDialogs::userListFailsOnThisServerOnce()
{
    // The levels cannot be read: the list fails.
    QVERIFY(m_db->exec("rename table rolle to rolle_weg"));
    Tdlg_user dialog;
    dialog.schreib();
    QCOMPARE(dialog.stg_user->rowCount(), 0);
    QCOMPARE(m_messages->errors().size(), 1);
    // Only the end is compared, because the server's own text comes before it.
    QVERIFY(m_messages->errors().first().endsWith(". Benutzerliste konnte nicht erstellt werden"));
    // The focus coming back from that box does not read again (and fail again,
    // without end); a later activation does.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &activate);
    QCOMPARE(m_messages->errors().size(), 1);
    QApplication::sendEvent(&dialog, &activate);
    QCOMPARE(m_messages->errors().size(), 2);
}

// Compares column 1, the name, exactly and with case. With several hosts for one name the last
// such row wins; without a match the current row stays.
void TestAdminDialogs::selectRow(Tdlg_user &dialog, const QString &name)
{
    for (int row = 0; row < dialog.stg_user->rowCount(); ++row)
        if (dialog.stg_user->item(row, 1)->text() == name)
            dialog.stg_user->setCurrentCell(row, 0);
}

// Opens the list through the command, as the main window does, and goes through rows, headings,
// menu and the locking of an account while it is shown.
void TestAdminDialogs::userListShowsCatalogue()
{
    QVERIFY(createCatalogue(*m_db));
    TMain_Form form;
    admin_commands::install(form);
    form.db_user = "root";
    bool seen = false;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &d) {
        FakeDialogs::showModal(d);
        [&] {
            auto *dlg = qobject_cast<Tdlg_user *>(&d);
            QVERIFY(dlg);
            seen = true;
            // Closed whatever fails below, as the user closes it.
            auto close = qScopeGuard([dlg] { dlg->accept(); });
            // Read when it became active: the server's accounts, names in order.
            // Other tests add and drop accounts on the same server meanwhile, so
            // only this test's own accounts are counted on.
            QTRY_VERIFY(!dlg->stg_user->findItems("ANNA", Qt::MatchExactly).isEmpty());
            QVERIFY(!dlg->stg_user->findItems("BERT", Qt::MatchExactly).isEmpty());
            const int row = int(dlg->stg_user->findItems("ANNA", Qt::MatchExactly).value(0)->row());
            // Column 1 is the name, 2 whether the account is active, 3 its host and 9 its level;
            // the remaining columns stay empty.
            const QStringList anna = {"", "ANNA", "Y", "localhost", "", "", "", "", "", "SCHREIBEN"};
            for (int col = 0; col < 10; ++col)
                QCOMPARE(dlg->stg_user->item(row, col)->text(), anna[col]);
            QCOMPARE(dlg->stg_user->item(row + 1, 1)->text(), "BERT");
            QCOMPARE(dlg->stg_user->item(row + 1, 2)->text(), "N");
            QCOMPARE(dlg->db_user, "root");
            QCOMPARE(dlg->hct_user->model()->headerData(9, Qt::Horizontal).toString(), "Pirvileg");
            QCOMPARE(dlg->stg_user->columnWidth(0), 28);
            QCOMPARE(dlg->stg_user->columnWidth(4), 59);
            // The table follows its separate header and is one pixel narrower than the section:
            // 200 gives 199.
            dlg->hct_user->resizeSection(5, 200);
            QCOMPARE(dlg->stg_user->columnWidth(5), 199);
            QStringList items;
            for (QAction *a : dlg->pom_user->actions())
                items << (a->isSeparator() ? "-" : a->text());
            QCOMPARE(items, (QStringList{"&Neuer User", "User &bearbeiten", "User &löschen", "-", "User &aktivieren",
                                         "User &deaktvieren"}));
            QVERIFY(!dlg->btn_neu->isVisible());
            // Deactivating locks the account; the list is read again.
            m_db->exec("update rolle set recht = 'LESEN' where name = 'ANNA'");
            dlg->mnu_inaktiv->trigger();
            // The level was changed behind the dialog's back, so LESEN can only appear here if the
            // rows were read again.
            QCOMPARE(dlg->stg_user->item(row, 9)->text(), "LESEN");
            QCOMPARE(dlg->stg_user->item(row, 2)->text(), "N");
            QVERIFY(!canLogin("ANNA", "anna"));
            dlg->mnu_aktiv->trigger();
            QCOMPARE(dlg->stg_user->item(row, 2)->text(), "Y");
            // The old password works again: unlocking leaves it untouched.
            QVERIFY(canLogin("ANNA", "anna"));
        }();
        return d.result();
    });
    // The action is switched off, so the handler is called directly.
    QVERIFY(!form.action("acm_user")->isEnabled());
    admin_commands::act_user_ListeExecute(form);
    QVERIFY(seen);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

// The value is empty, the name of the step to disturb, or, when it begins with a quote, a second
// account to create beside ANNA.
void TestAdminDialogs::deleteRemovesRolleRowFirst_data()
{
    QTest::addColumn<QString>("failing"); // which step fails, if any
    QTest::newRow("account and rolle row go") << "";
    QTest::newRow("rolle row cannot be removed") << "rolle";
    QTest::newRow("account cannot be dropped") << "account";
    // The level is the name's, not the account's: the other one keeps it.
    // The server deleted the row but its answer was lost: the account goes too.
    QTest::newRow("answer to the row's COMMIT lost") << "lost";
    QTest::newRow("another account of the name, other host") << "'ANNA'@'%'";
    QTest::newRow("another account of the name, other case") << "'Anna'@'localhost'";
}

// Deletes ANNA from the list and checks account and level together: either both go, or an error is
// shown and both are still there. Only when another account shares the name does the level stay
// after a success.
void TestAdminDialogs::deleteRemovesRolleRowFirst()
{
    QFETCH(QString, failing);
    QVERIFY(createCatalogue(*m_db));
    if (failing == "account") {
        QVERIFY(createClerk(m_db->name()));
        // The list is then read and the deletion tried with the clerk's rights.
        QVERIFY(connectAs("GWCLERK", "pw", m_db->name()));
    }
    const bool other = failing.startsWith('\'');
    if (other)
        QVERIFY(TestServer::adminExec("CREATE USER " + failing + " IDENTIFIED BY 'anders'"));
    Tdlg_user dialog;
    dialog.schreib();
    selectRow(dialog, "ANNA");
    QCOMPARE(dialog.stg_user->item(dialog.stg_user->currentRow(), 1)->text(), "ANNA");
    // Renamed only after the list was read, so that the deletion is the first to miss the table.
    if (failing == "rolle")
        QVERIFY(m_db->exec("rename table rolle to rolle_weg"));
    m_messages->answerYes();
    std::optional<LostCommitAnswer> lost;
    if (failing == "lost") {
        // Armed right before the deletion, so that the COMMIT it catches is the one that removes
        // the row.
        lost.emplace(dm_main->db_connection());
        QVERIFY(lost->armed());
    }
    dialog.Userlschen1->trigger();
    // Makes sure that the answer was really lost; otherwise this row would only repeat the plain
    // case.
    QVERIFY(!lost || lost->fired());
    QCOMPARE(m_messages->boxes().first().text, "Soll der Benutzer ANNA wirklich gelöscht werden");
    // The table must have its name back before the level is read from it below.
    if (failing == "rolle")
        QVERIFY(m_db->exec("rename table rolle_weg to rolle"));
    const bool gone = TestServer::adminValue("select count(*) from mysql.user where User = 'ANNA'") == "0";
    const QString level = TestServer::adminValue("select recht from `" + m_db->name() + "`.rolle where name = 'ANNA'");
    if (other) {
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(m_messages->texts().last(), "Benutzer wurde erfolgreich gelöscht");
        // Two accounts matched before, ANNA and the one created above, so 1 means that exactly one
        // was dropped. upper() is needed to count Anna as well.
        QCOMPARE(TestServer::adminValue("select count(*) from mysql.user where upper(User) = 'ANNA'"), "1");
        QCOMPARE(level, "SCHREIBEN");
        return;
    }
    if (failing.isEmpty() || failing == "lost") {
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(m_messages->texts().last(), "Benutzer wurde erfolgreich gelöscht");
        QVERIFY(gone);
        QCOMPARE(level, "");
        QVERIFY(dialog.stg_user->findItems("ANNA", Qt::MatchExactly).isEmpty());
        return;
    }
    QCOMPARE(m_messages->errors().size(), 1); // the second step never runs after a failed first
    QVERIFY(!m_messages->texts().contains("Benutzer wurde erfolgreich gelöscht"));
    // Whichever step failed, the account keeps its level.
    QVERIFY(!gone);
    QVERIFY(canLogin("ANNA", "anna"));
    // With "account" the failure comes in the second step, after the rolle row was dealt with, and
    // yet the level must be there.
    QCOMPARE(level, "SCHREIBEN");
    if (failing == "rolle")
        QVERIFY(m_messages->errors().first().endsWith(" Die Rolle kann dem Benutzer nicht entfernt werden"));
    else
        QCOMPARE(m_messages->errors().first(),
                 "Ihr Benutzer darf die Benutzerkonten des Servers nicht verwalten (es fehlt das Recht CREATE USER). "
                 "Bitte melden Sie sich als Administrator an Benutzer kann nicht gelöscht werden");
}

// The group is typed in as the account's default role. A role the server does not know makes the
// change of the account fail.
void TestAdminDialogs::changeAccount_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("changes");
    QTest::newRow("new password and level") << "" << true;
    QTest::newRow("unknown default role") << "gibtsnicht" << false;
}

// Password and level are changed in one go. When the account cannot be changed, neither the
// password nor the level may be new.
void TestAdminDialogs::changeAccount()
{
    QFETCH(QString, group);
    QFETCH(bool, changes);
    QVERIFY(createCatalogue(*m_db));
    Tdlg_user dialog;
    dialog.schreib();
    selectRow(dialog, "ANNA");
    bool shown = false;
    FakeDialogs dialogs;
    dialogs.answerDialogs([&](QDialog &d) {
        auto &mod = static_cast<Tdlg_user_mod &>(d);
        shown = true;
        // A failed check leaves only this inner function; the fields below are filled all the same
        // and the dialog is answered.
        [&] {
            QCOMPARE(mod.edt_name->text(), "ANNA");
            QVERIFY(mod.edt_name->isReadOnly());
            QCOMPARE(mod.edt_sys_name->text(), "localhost");
            QVERIFY(mod.edt_sys_name->isReadOnly());
            QVERIFY(!mod.edt_id->isEnabled());
            QCOMPARE(mod.edt_id->text() + mod.edt_grpid->text(), ""); // no number pretended
            QVERIFY(!mod.edt_privilege->isEnabled());
            QCOMPARE(mod.edt_password->text(), ""); // the server shows none
            QCOMPARE(mod.cmb_rolle->currentText(), "SCHREIBEN");
        }();
        // Quote, backtick and backslash in one password test the quoting of the statement.
        mod.edt_password->setText("neu'`\\1");
        mod.edt_grpname->setText(group);
        mod.cmb_rolle->setCurrentIndex(mod.cmb_rolle->findText("ERWEITERT"));
        return int(QDialog::Accepted);
    });
    dialog.Userbearbeiten1->trigger();
    QVERIFY(shown);
    const QString level = m_db->value("select recht from rolle where name = 'ANNA'");
    if (changes) {
        QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(m_messages->texts().last(), "Benutzer wurde erfolgreich Geändert");
        QCOMPARE(level, "ERWEITERT");
        QVERIFY(canLogin("ANNA", "neu'`\\1"));
        // The new password replaces the old one instead of standing beside it.
        QVERIFY(!canLogin("ANNA", "anna"));
    } else {
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY(m_messages->errors().first().endsWith(" Der Benutzer konnte nicht geändert werden"));
        // up_grand runs only after a successful change.
        QCOMPARE(level, "SCHREIBEN");
        QVERIFY(canLogin("ANNA", "anna"));
    }
}

// The list still shows BERT while the server no longer has him. The account is read before the
// dialog opens, so the user gets one error and no form to fill in.
void TestAdminDialogs::changeOfUnknownAccountShowsNoDialog()
{
    QVERIFY(createCatalogue(*m_db));
    Tdlg_user dialog;
    dialog.schreib();
    selectRow(dialog, "BERT");
    // Gone meanwhile, dropped by someone else.
    QVERIFY(TestServer::adminExec("DROP USER 'BERT'@'localhost'"));
    bool shown = false;
    FakeDialogs dialogs;
    dialogs.answerDialogs([&](QDialog &) {
        shown = true;
        return int(QDialog::Rejected);
    });
    dialog.Userbearbeiten1->trigger();
    QVERIFY(!shown);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY(m_messages->errors().first().endsWith(" Benutzerdaten können nicht gelesen werden"));
}

// Creates an account whose name holds both kinds of quotes, a backtick, a percent sign and an
// umlaut, and follows it to the server, to rolle and back into the list.
void TestAdminDialogs::createReachesServerWithDialogValues()
{
    QVERIFY(createCatalogue(*m_db));
    Tdlg_user dialog;
    dialog.schreib();
    const QString name = "neu\"`'%ü";
    FakeDialogs dialogs;
    dialogs.answerDialogs([&](QDialog &d) {
        auto &mod = static_cast<Tdlg_user_mod &>(d);
        [&] {
            QCOMPARE(mod.windowTitle(), "Benutzer anlegen");
            QCOMPARE(mod.cmb_rolle->count(), 3);
            // No level is preselected for a new account: the user has to choose one.
            QCOMPARE(mod.cmb_rolle->currentIndex(), -1);
            QCOMPARE(mod.edt_sys_name->text(), "%");
            QVERIFY(!mod.edt_sys_name->isReadOnly());
        }();
        mod.edt_name->setText(name);
        mod.edt_password->setText("pw");
        mod.cmb_rolle->setCurrentIndex(1);
        return int(QDialog::Accepted);
    });
    dialog.NeuerUser1->trigger();
    QVERIFY2(m_messages->errors().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(m_messages->texts().last(), "Benutzer wurde erfolgreich angelegt");
    QVERIFY(canLogin(name, "pw"));
    // The level is looked up under the name in capitals, ü as Ü; the doubled quote again stands
    // for one. Index 1 of the dialog's levels is SCHREIBEN.
    QCOMPARE(m_db->value("select recht from rolle where name = 'NEU\"`''%Ü'"), "SCHREIBEN");
    // The list was read again after the creation and shows the name as it was typed, not in
    // capitals.
    QVERIFY(!dialog.stg_user->findItems(name, Qt::MatchExactly).isEmpty());
}

// The class is declared in a source file and not in a header, so its generated moc code has to be
// included below it.
QTEST_MAIN(TestAdminDialogs)
#include "tst_admin_dialogs.moc"
