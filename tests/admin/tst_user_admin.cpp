#include "admin/user_db.h"
#include "admin/user_sql.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "test_env.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>

#include <climits>
#include <functional>

using Op = std::function<int(db_pipe &)>;
Q_DECLARE_METATYPE(Op)

namespace {

// Whether user can log in with pwd, on a connection of its own.
bool canLogin(const QString &user, const QString &pwd)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(dm_main->db_connection(), QStringLiteral("login_probe"));
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(pwd);
        ok = db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("login_probe"));
    return ok;
}

} // namespace

class TestUserAdmin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statementTexts_data();
    void statementTexts();
    void accountOperationsFailOnThisServer_data();
    void accountOperationsFailOnThisServer();
    void userListShowsTheServersAccounts();
    void userListRefusedInGerman_data();
    void userListRefusedInGerman();
    void rolleOperations();
    void rolleOperationFailures_data();
    void rolleOperationFailures();
    void updatePwd_data();
    void updatePwd();

private:
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<TestDatabase> m_db;
};

void TestUserAdmin::init()
{
    m_messages = std::make_unique<FakeMessages>();
    m_db = std::make_unique<TestDatabase>();
    REQUIRE_DB(*m_db);
}

void TestUserAdmin::cleanup()
{
    m_db.reset();
    m_messages.reset();
}

void TestUserAdmin::statementTexts_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("expected");

    const user_sql::Konto plain{"ANNA", "geheim", " SCHREIBEN ", "anna", "gaeste", -5,
                                7,      "Kasse",  "Anna",        "B.",   "Muster"};
    const QString clauses = " SET PASSWORD 'geheim', DEFAULT ROLE \"SCHREIBEN\", SYSTEM USER NAME 'anna', "
                            "GROUP NAME 'gaeste', UID 5, GID 7, DESCRIPTION 'Kasse', FIRST NAME 'Anna', "
                            "MIDDLE NAME 'B.', LAST NAME 'Muster', ACTIVE";
    QTest::newRow("create") << user_sql::create_user(plain) << "CREATE USER \"ANNA\"" + clauses;
    QTest::newRow("alter") << user_sql::alter_user(plain) << "ALTER USER \"ANNA\"" + clauses;

    const user_sql::Konto hostile{"a\"b; DROP USER x", "p'w\\", "r\"\\", "s';--", "g\\'", INT_MIN, 0,
                                  "Straße: ':x' \\n",  "Jörg",  "Ça",    "O'Neil"};
    QTest::newRow("quotes, backslashes, semicolons, umlauts")
        << user_sql::create_user(hostile)
        << "CREATE USER \"a\"\"b; DROP USER x\" SET PASSWORD 'p''w\\\\', DEFAULT ROLE \"r\"\"\\\\\", "
           "SYSTEM USER NAME 's'';--', GROUP NAME 'g\\\\''', UID 2147483648, GID 0, "
           "DESCRIPTION 'Straße: '':x'' \\\\n', FIRST NAME 'Jörg', MIDDLE NAME 'Ça', LAST NAME 'O''Neil', ACTIVE";
    QTest::newRow("drop") << user_sql::drop_user("x\"; y") << "DROP USER \"x\"\"; y\"";
    QTest::newRow("activate") << user_sql::set_active("Anna", true) << "ALTER USER \"Anna\" SET ACTIVE";
    QTest::newRow("deactivate") << user_sql::set_active("Anna", false) << "ALTER USER \"Anna\" SET INACTIVE";
    QTest::newRow("password, backslash escapes")
        << user_sql::alter_current_password("a'\\b", true) << "ALTER USER CURRENT_USER() IDENTIFIED BY 'a''\\\\b'";
    QTest::newRow("own password") << user_sql::set_current_password("a'\\b", true)
                                  << "SET PASSWORD = PASSWORD('a''\\\\b')";
    QTest::newRow("password, no backslash escapes")
        << user_sql::alter_current_password("a'\\b", false) << "ALTER USER CURRENT_USER() IDENTIFIED BY 'a''\\b'";
}

void TestUserAdmin::statementTexts()
{
    QFETCH(QString, statement);
    QFETCH(QString, expected);
    QCOMPARE(statement, expected);
}

void TestUserAdmin::accountOperationsFailOnThisServer_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("statement"); // what the server's message names, if anything

    QTest::newRow("get_rolle") << Op([](db_pipe &p) {
        QStringList l;
        return p.get_rolle(l);
    }) << " Rollen können nicht ausgelesen werden"
                               << "rdb$roles";
    QTest::newRow("get_user") << Op([](db_pipe &p) {
        int uid = 1, gid = 1;
        QString s[8];
        return p.get_user("root", uid, gid, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    }) << " Benutzerdaten können nicht gelesen werden"
                              << "rdb$users";
    QTest::newRow("new_user") << Op([](db_pipe &p) {
        return p.new_user("gw'x", "pw", "LESEN", "", "", 1, 2, "", "", "", "");
    }) << " Neuer Benutzer konnte nicht angelegt werden"
                              << "";
    QTest::newRow("up_user") << Op([](db_pipe &p) {
        return p.up_user("root", "pw", "LESEN", "", "", 1, 2, "", "", "", "");
    }) << " Der Benutzer konnte nicht geändert werden"
                             << "";
    QTest::newRow("del_user") << Op([](db_pipe &p) { return p.del_user("gw_nobody"); })
                              << " Benutzer kann nicht gelöscht werden"
                              << "";
    QTest::newRow("set_aktiv") << Op([](db_pipe &p) { return p.set_aktiv("root", false); })
                               << " Benutzer kann nicht aktiviert oder deaktiviert werden"
                               << "";
}

void TestUserAdmin::accountOperationsFailOnThisServer()
{
    QFETCH(Op, op);
    QFETCH(QString, sentence);
    QFETCH(QString, statement);
    const QString accounts = TestServer::adminValue("select count(*) from mysql.user");
    db_pipe pipe;
    QCOMPARE(op(pipe), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    const QString box = m_messages->errors().first();
    QVERIFY2(box.endsWith(sentence), qPrintable(box));
    QVERIFY2(box.size() > sentence.size() + 5, qPrintable(box)); // the server's own text comes first
    if (!statement.isEmpty())
        QVERIFY2(box.contains(statement), qPrintable(box));
    QCOMPARE(TestServer::adminValue("select count(*) from mysql.user"), accounts);
    // No transaction is left open on the shared connection.
    QVERIFY(m_db->exec("insert into rolle (name, recht) values ('NACH', 'LESEN')"));
    QCOMPARE(m_db->value("select count(*) from rolle where name = 'NACH'"), "1");
}

namespace {

struct UserListe
{
    QStringList uid, gid, name, vorname, m_name, nachname, sys_name, grp_name, privileg, aktiv;
    int read(db_pipe &pipe)
    {
        return pipe.get_user_liste(uid, gid, name, vorname, m_name, nachname, sys_name, grp_name, privileg, aktiv);
    }
    // The ten columns of the row of account user at host, in the list's order.
    QStringList row(const QString &user, const QString &host) const
    {
        for (qsizetype i = 0; i < name.size(); ++i)
            if (name.at(i) == user && sys_name.at(i) == host)
                return {uid.at(i),      name.at(i),   aktiv.at(i),    sys_name.at(i), gid.at(i),
                        grp_name.at(i), vorname.at(i), m_name.at(i), nachname.at(i), privileg.at(i)};
        return {};
    }
};

// Connects the data module as user (or back as the test server's user).
bool connectAs(const QString &user, const QString &pwd)
{
    QSqlDatabase db = dm_main->db_connection();
    db.close();
    db.setUserName(user);
    db.setPassword(pwd);
    return db.open();
}

} // namespace

// The list reads MariaDB's own accounts: every name and host, the locked one
// inactive, the default role as group, the rolle row's level as privilege;
// roles are left out.
void TestUserAdmin::userListShowsTheServersAccounts()
{
    const QString anna = TestServer::uniqueName("ua").left(30).toUpper();
    const QString bert = TestServer::uniqueName("ub").left(30).toLower();
    const QString rolle = TestServer::uniqueName("ur").left(30);
    auto drop = qScopeGuard([&] {
        TestServer::adminExec("DROP USER IF EXISTS '" + anna + "'@'localhost', '" + anna + "'@'%', '" + bert +
                              "'@'localhost'");
        TestServer::adminExec("DROP ROLE IF EXISTS " + rolle);
    });
    QVERIFY(TestServer::adminExec("CREATE USER '" + anna + "'@'localhost', '" + anna + "'@'%'"));
    QVERIFY(TestServer::adminExec("CREATE USER '" + bert + "'@'localhost' ACCOUNT LOCK"));
    QVERIFY(TestServer::adminExec("CREATE ROLE " + rolle));
    QVERIFY(TestServer::adminExec("GRANT " + rolle + " TO '" + anna + "'@'localhost'"));
    QVERIFY(TestServer::adminExec("SET DEFAULT ROLE " + rolle + " FOR '" + anna + "'@'localhost'"));
    QVERIFY(m_db->exec("insert into rolle (name, recht) values ('" + bert.toUpper() + "', 'SCHREIBEN')"));

    db_pipe pipe;
    UserListe liste;
    const int rows = liste.read(pipe);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(rows, int(liste.name.size()));
    for (const QStringList *column : {&liste.uid, &liste.gid, &liste.vorname, &liste.m_name, &liste.nachname,
                                      &liste.sys_name, &liste.grp_name, &liste.privileg, &liste.aktiv})
        QCOMPARE(column->size(), liste.name.size());
    QCOMPARE(liste.row(anna, "localhost"), (QStringList{"", anna, "Y", "localhost", "", rolle, "", "", "", ""}));
    QCOMPARE(liste.row(anna, "%"), (QStringList{"", anna, "Y", "%", "", "", "", "", "", ""}));
    QCOMPARE(liste.row(bert, "localhost"),
             (QStringList{"", bert, "N", "localhost", "", "", "", "", "", "SCHREIBEN"}));
    QCOMPARE(liste.row("root", "localhost").value(9), "ERWEITERT");
    QVERIFY(!liste.name.contains(rolle));
    QCOMPARE(QString::number(rows),
             TestServer::adminValue("select count(*) from mysql.user where is_role = 'N' and User <> ''"));
}

// An account that may not read the server's accounts is told so in German,
// with the list's sentence, and nothing is listed.
void TestUserAdmin::userListRefusedInGerman_data()
{
    QTest::addColumn<QString>("grants");
    QTest::newRow("no right at all") << "";
    QTest::newRow("mysql.user only") << "GRANT SELECT ON mysql.user TO %1";
}

void TestUserAdmin::userListRefusedInGerman()
{
    QFETCH(QString, grants);
    const QString user = TestServer::uniqueName("uc").left(30);
    const QString account = "'" + user + "'@'localhost'";
    auto drop = qScopeGuard([&] {
        connectAs(TestServer::user(), TestServer::password());
        TestServer::adminExec("DROP USER IF EXISTS " + account);
    });
    QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'pw'"));
    QVERIFY(TestServer::adminExec("GRANT SELECT ON `" + m_db->name() + "`.* TO " + account));
    if (!grants.isEmpty())
        QVERIFY(TestServer::adminExec(grants.arg(account)));
    QVERIFY(connectAs(user, "pw"));
    db_pipe pipe;
    UserListe liste;
    QCOMPARE(liste.read(pipe), -1);
    QVERIFY(liste.name.isEmpty());
    QCOMPARE(m_messages->errors(),
             QStringList{"Ihr Benutzer darf die Benutzerkonten des Servers nicht lesen (es fehlt das Leserecht auf "
                         "mysql.user und mysql.global_priv). Bitte melden Sie sich als Administrator an. "
                         "Benutzerliste konnte nicht erstellt werden"});
}

void TestUserAdmin::rolleOperations()
{
    db_pipe pipe;
    QCOMPARE(pipe.set_grant(" schreiben ", " anna "), 0);
    QCOMPARE(m_db->value("select recht from rolle where name = 'ANNA'"), "SCHREIBEN");
    QCOMPARE(pipe.get_rollename("Anna"), "SCHREIBEN");

    QCOMPARE(pipe.up_grand("anna ", " erweitert"), 0);
    QCOMPARE(m_db->value("select recht from rolle where name = 'ANNA'"), "ERWEITERT");
    // A user without a row keeps having none.
    QCOMPARE(pipe.up_grand("bert", "SCHREIBEN"), 0);
    QCOMPARE(m_db->value("select count(*) from rolle where name = 'BERT'"), "0");

    QCOMPARE(pipe.del_grant(" anna"), 0);
    QCOMPARE(m_db->value("select count(*) from rolle where name = 'ANNA'"), "0");
    QCOMPARE(m_db->count("rolle"), 3); // the version rows and root stay
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestUserAdmin::rolleOperationFailures_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("del_grant") << Op([](db_pipe &p) { return p.del_grant("root"); })
                               << " Die Rolle kann dem Benutzer nicht entfernt werden";
    QTest::newRow("up_grand") << Op([](db_pipe &p) { return p.up_grand("root", "LESEN"); })
                              << " Die Rolle kann nicht geändert werden";
    QTest::newRow("set_grant") << Op([](db_pipe &p) { return p.set_grant("LESEN", "anna"); })
                               << " Die Rolle kann dem Benutzer nicht zugewiesen werden";
}

void TestUserAdmin::rolleOperationFailures()
{
    QFETCH(Op, op);
    QFETCH(QString, sentence);
    QVERIFY(m_db->exec("rename table rolle to rolle_weg"));
    db_pipe pipe;
    QCOMPARE(op(pipe), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith("doesn't exist" + sentence),
             qPrintable(m_messages->errors().first()));
    QVERIFY(m_db->exec("rename table rolle_weg to rolle"));
    QCOMPARE(m_db->value("select recht from rolle where name = 'root'"), "ERWEITERT");
}

void TestUserAdmin::updatePwd_data()
{
    QTest::addColumn<QString>("oldGiven");
    QTest::addColumn<bool>("iniHoldsUser");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<bool>("mayCreateUsers"); // ALTER USER, else SET PASSWORD

    QTest::newRow("right old password, DB.ini holds the user") << "alt'1" << true << true << false;
    QTest::newRow("right old password, DB.ini holds another user") << "alt'1" << false << true << false;
    QTest::newRow("account that may create users") << "alt'1" << true << true << true;
    QTest::newRow("wrong old password") << "falsch" << true << false << false;
}

void TestUserAdmin::updatePwd()
{
    QFETCH(QString, oldGiven);
    QFETCH(bool, iniHoldsUser);
    QFETCH(bool, changes);
    QFETCH(bool, mayCreateUsers);
    TempHome home;
    const QString user = TestServer::uniqueName("pw").left(32);
    const QString account = "'" + user + "'@'localhost'";
    const QString oldPwd = "alt'1";
    const QString newPwd = "n\\e'u;ü\"";
    QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'alt''1'"));
    auto dropAccount = qScopeGuard([&] { TestServer::adminExec("DROP USER IF EXISTS " + account); });
    if (mayCreateUsers)
        QVERIFY(TestServer::adminExec("GRANT CREATE USER ON *.* TO " + account));

    DbSettings ini;
    ini.user = iniHoldsUser ? user : QStringLiteral("jemand");
    ini.pwd = oldPwd;
    ini.name = m_db->name();
    db_ini::write(db_ini::fileName(), ini);

    QVERIFY(canLogin(user, oldPwd));
    const int result = user_db().update_pwd(user, oldGiven, newPwd);

    DbSettings after;
    QCOMPARE(db_ini::get_db(db_ini::fileName(), after), 0);
    if (changes) {
        QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
        QCOMPARE(result, 0);
        QVERIFY(canLogin(user, newPwd));
        QVERIFY(!canLogin(user, oldPwd));
        QCOMPARE(after.pwd, iniHoldsUser ? newPwd : oldPwd);
    } else {
        QVERIFY(result < 0);
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().endsWith(" Das Passwort kann nicht geändert werden"),
                 qPrintable(m_messages->errors().first()));
        QVERIFY(canLogin(user, oldPwd));
        QVERIFY(!canLogin(user, newPwd));
        QCOMPARE(after.pwd, oldPwd);
    }
    // The sealed form, never the clear text, is what the file holds.
    QFile file(db_ini::fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("n\\e'u"));
}

QTEST_GUILESS_MAIN(TestUserAdmin)
#include "tst_user_admin.moc"
