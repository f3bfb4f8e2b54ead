#include "admin/user_db.h"
#include "admin/user_sql.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "lost_answer.h"
#include "test_env.h"

#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <climits>
#include <functional>
#include <optional>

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

// The first column of query's first row, bound to values, on a root
// connection of its own into database db.
QString rootValue(const QString &db, const QString &sql, const QVariantList &values = {})
{
    QString result;
    {
        QSqlDatabase probe = QSqlDatabase::cloneDatabase(dm_main->db_connection(), QStringLiteral("root_probe"));
        probe.setDatabaseName(db);
        probe.setUserName(TestServer::user());
        probe.setPassword(TestServer::password());
        if (probe.open()) {
            QSqlQuery query(probe);
            query.prepare(sql);
            for (const QVariant &v : values)
                query.addBindValue(v);
            if (query.exec() && query.next())
                result = query.value(0).toString();
            else
                result = QStringLiteral("error: ") + query.lastError().text();
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("root_probe"));
    return result;
}

// A name for an account of this test, at most 20 characters: base, then
// something no other run uses.
QString kontoName(const QString &base)
{
    return base + QUuid::createUuid().toString(QUuid::Id128).left(20 - int(base.size()));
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
    void accountLifecycle_data();
    void accountLifecycle();
    void defaultRoleFollowsGroupName();
    void levelsAndServerRoles();
    void refusedCreateLeavesNothing_data();
    void refusedCreateLeavesNothing();
    void killedConnectionMidCreateLeavesNothing_data();
    void killedConnectionMidCreateLeavesNothing();
    void hostileValues_data();
    void hostileValues();
    void deleteFailingAfterTheDrop_data();
    void deleteFailingAfterTheDrop();
    void deleteKeepsSharedLevel_data();
    void deleteKeepsSharedLevel();
    void refusedChangeLeavesAccountAsItWas_data();
    void refusedChangeLeavesAccountAsItWas();
    void withoutCreateUserRightNothingChanges_data();
    void withoutCreateUserRightNothingChanges();
    void unknownAccountFails_data();
    void unknownAccountFails();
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

    const QString anna = user_sql::account("ANNA", "%");
    QTest::newRow("account") << anna << "`ANNA`@`%`";
    QTest::newRow("create") << user_sql::create_user(anna, "geheim", true)
                            << "CREATE USER `ANNA`@`%` IDENTIFIED BY 'geheim'";
    QTest::newRow("alter with password") << user_sql::alter_user(anna, "neu", true)
                                         << "ALTER USER `ANNA`@`%` IDENTIFIED BY 'neu' ACCOUNT UNLOCK";
    QTest::newRow("alter keeps the password")
        << user_sql::alter_user(anna, "", true) << "ALTER USER `ANNA`@`%` ACCOUNT UNLOCK";
    QTest::newRow("drop") << user_sql::drop_user(anna) << "DROP USER `ANNA`@`%`";
    QTest::newRow("activate") << user_sql::set_active(anna, true) << "ALTER USER `ANNA`@`%` ACCOUNT UNLOCK";
    QTest::newRow("deactivate") << user_sql::set_active(anna, false) << "ALTER USER `ANNA`@`%` ACCOUNT LOCK";
    QTest::newRow("grant role") << user_sql::grant_role("kasse", anna) << "GRANT `kasse` TO `ANNA`@`%`";
    QTest::newRow("default role") << user_sql::default_role("kasse", anna) << "SET DEFAULT ROLE `kasse` FOR `ANNA`@`%`";
    QTest::newRow("no default role") << user_sql::default_role("", anna) << "SET DEFAULT ROLE NONE FOR `ANNA`@`%`";

    const QString hostile = user_sql::account("a`b'\"\\; DROP USER x", "10.%'`");
    QTest::newRow("quotes, backticks, backslashes, semicolons")
        << user_sql::create_user(hostile, "p'w\\`", true)
        << "CREATE USER `a``b'\"\\; DROP USER x`@`10.%'``` IDENTIFIED BY 'p''w\\\\`'";
    QTest::newRow("role with backtick") << user_sql::grant_role("r`\\", hostile)
                                        << "GRANT `r``\\` TO `a``b'\"\\; DROP USER x`@`10.%'```";
    QTest::newRow("no backslash escapes")
        << user_sql::alter_user(anna, "a'\\b", false) << "ALTER USER `ANNA`@`%` IDENTIFIED BY 'a''\\b' ACCOUNT UNLOCK";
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
                return {uid.at(i),      name.at(i),    aktiv.at(i),  sys_name.at(i), gid.at(i),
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

// Logs the data module in as admin@localhost (password "pw"), who may manage
// accounts and read mysql's tables, with onDatabase ("ALL", "SELECT") on the
// test's database.
bool asClerk(TestDatabase &db, const QString &admin, const QString &onDatabase)
{
    const QString clerk = user_sql::account(admin, "localhost");
    return TestServer::adminExec("CREATE USER " + clerk + " IDENTIFIED BY 'pw'") &&
           TestServer::adminExec("GRANT CREATE USER ON *.* TO " + clerk) &&
           TestServer::adminExec("GRANT SELECT ON mysql.* TO " + clerk) &&
           TestServer::adminExec("GRANT " + onDatabase + " ON `" + db.name() + "`.* TO " + clerk) &&
           connectAs(admin, "pw") && db.exec("use `" + db.name() + "`");
}

// Back as the test server's user on the test's database.
void backAsAdmin(TestDatabase &db)
{
    connectAs(TestServer::user(), TestServer::password());
    db.exec("use `" + db.name() + "`");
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
    // Other test programs make and drop accounts meanwhile: the list is read
    // again until no account came or went while it was read.
    const QString accountsSql = "select count(*) from mysql.user where is_role = 'N' and User <> ''";
    int rows = -1;
    const bool steady = TestServer::waitFor([&] {
        const QString before = TestServer::adminValue(accountsSql);
        liste = UserListe();
        rows = liste.read(pipe);
        return TestServer::adminValue(accountsSql) == before && QString::number(rows) == before;
    });
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QCOMPARE(rows, int(liste.name.size()));
    for (const QStringList *column : {&liste.uid, &liste.gid, &liste.vorname, &liste.m_name, &liste.nachname,
                                      &liste.sys_name, &liste.grp_name, &liste.privileg, &liste.aktiv})
        QCOMPARE(column->size(), liste.name.size());
    QCOMPARE(liste.row(anna, "localhost"), (QStringList{"", anna, "Y", "localhost", "", rolle, "", "", "", ""}));
    QCOMPARE(liste.row(anna, "%"), (QStringList{"", anna, "Y", "%", "", "", "", "", "", ""}));
    QCOMPARE(liste.row(bert, "localhost"), (QStringList{"", bert, "N", "localhost", "", "", "", "", "", "SCHREIBEN"}));
    QCOMPARE(liste.row("root", "localhost").value(9), "ERWEITERT");
    QVERIFY(!liste.name.contains(rolle));
    // Every account, as many as the server had while the list was read (not
    // afterwards: others may have come or gone since).
    QVERIFY2(steady, "the accounts never stood still while the list was read");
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

namespace {

bool accountExists(const QString &user, const QString &host)
{
    return rootValue(QString(), "select count(*) from mysql.user where User = ? and Host = ?", {user, host}) == "1";
}

// Other test programs make and drop accounts on the same server meanwhile,
// so what a refusal could have made is counted, not every account: names
// beginning with stem and no longer than maxLength (a server that drops or
// replaces characters it cannot keep shortens a name, never lengthens it).
int accountsLike(const QString &stem, qsizetype maxLength)
{
    return rootValue(QString(), "select count(*) from mysql.user where left(User, ?) = ? and char_length(User) <= ?",
                     {int(stem.size()), stem, int(maxLength)})
        .toInt();
}

// What of a name the server keeps for certain: up to its first control or
// non-BMP character.
QString plainStem(const QString &name)
{
    qsizetype end = 0;
    while (end < name.size() && name[end] >= QChar(0x20) && !name[end].isSurrogate())
        ++end;
    return name.left(end);
}

QString rolleOf(const QString &db, const QString &user)
{
    return rootValue(db, "select group_concat(recht) from rolle where name = ?", {user.toUpper()});
}

// Drops every account of name, whatever the test left.
void dropAll(const QString &name)
{
    QSqlDatabase probe = QSqlDatabase::cloneDatabase(dm_main->db_connection(), QStringLiteral("drop_probe"));
    probe.setDatabaseName(QString());
    probe.setUserName(TestServer::user());
    probe.setPassword(TestServer::password());
    if (probe.open()) {
        QSqlQuery query(probe);
        query.prepare("select Host from mysql.user where User = ?");
        query.addBindValue(name);
        QStringList hosts;
        if (query.exec())
            while (query.next())
                hosts << query.value(0).toString();
        for (const QString &host : hosts)
            query.exec("DROP USER " + user_sql::account(name, host));
    }
    probe = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("drop_probe"));
}

} // namespace

// Create, read, lock, unlock, change and delete one account as MariaDB keeps
// it, with names and passwords that would break a pasted statement.
void TestUserAdmin::accountLifecycle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");   // as typed as system name
    QTest::addColumn<QString>("stored"); // the host the account gets
    QTest::newRow("plain, no host: from anywhere") << kontoName("gwa") << ""
                                                   << "%";
    QTest::newRow("quote, localhost") << kontoName("o'gw") << "localhost"
                                      << "localhost";
    QTest::newRow("backtick and backslash") << kontoName("a`b\\") << "%"
                                            << "%";
    QTest::newRow("percent and double quote") << kontoName("p%\"q") << " localhost "
                                              << "localhost";
    QTest::newRow("umlauts") << kontoName("Jörg_ü") << "%"
                             << "%";
}

void TestUserAdmin::accountLifecycle()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, stored);
    auto drop = qScopeGuard([&] { dropAll(name); });
    const QString pwd = "p'w\\\"`;ü%";
    db_pipe pipe;

    QCOMPARE(pipe.new_user(name, pwd, " schreiben ", host, "", -5, 7, "Kasse", "Anna", "B.", "Muster"), 0);
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
    QVERIFY(accountExists(name, stored));
    QCOMPARE(rolleOf(m_db->name(), name), "SCHREIBEN");
    QVERIFY(canLogin(name, pwd));
    QVERIFY(!canLogin(name, "falsch"));

    int uid = 1, gid = 1;
    QString aktiv, sys_name, grp_name, password = "x", vorname = "x", m_name = "x", nachname = "x", beschrieb = "x";
    QCOMPARE(pipe.get_user(name, uid, gid, aktiv, sys_name, grp_name, password, vorname, m_name, nachname, beschrieb),
             0);
    QCOMPARE((QStringList{aktiv, sys_name, grp_name, password, vorname, m_name, nachname, beschrieb}),
             (QStringList{"Y", stored, "", "", "", "", "", ""}));
    QCOMPARE(uid + gid, 0);

    // A locked account cannot log in; the list says so.
    QCOMPARE(pipe.set_aktiv(name, false, stored), 0);
    QVERIFY(!canLogin(name, pwd));
    UserListe liste;
    liste.read(pipe);
    QCOMPARE(liste.row(name, stored).value(2), "N");
    QCOMPARE(pipe.set_aktiv(name, true), 0);
    QVERIFY(canLogin(name, pwd));

    // Changing: the new password works, the old one not; changing a locked
    // account unlocks it; an empty password keeps the one it has.
    const QString neu = "neu'\\`ß";
    QCOMPARE(pipe.set_aktiv(name, false), 0);
    QCOMPARE(pipe.up_user(name, neu, "ERWEITERT", stored, "", 0, 0, "", "", "", ""), 0);
    QVERIFY(canLogin(name, neu));
    QVERIFY(!canLogin(name, pwd));
    QCOMPARE(pipe.up_user(name, "", "LESEN", stored, "", 0, 0, "", "", "", ""), 0);
    QVERIFY(canLogin(name, neu));
    // An existing rolle row is up_grand's to change.
    QCOMPARE(rolleOf(m_db->name(), name), "SCHREIBEN");
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));

    QCOMPARE(pipe.del_user(name, stored), 0);
    QVERIFY(!accountExists(name, stored));
    QCOMPARE(rolleOf(m_db->name(), name), "");
    QVERIFY(!canLogin(name, neu));
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

// The group name is the account's default role on the server.
void TestUserAdmin::defaultRoleFollowsGroupName()
{
    const QString name = kontoName("gwr");
    const QString rolle = kontoName("r`'ü");
    auto drop = qScopeGuard([&] {
        dropAll(name);
        TestServer::adminExec("DROP ROLE IF EXISTS " + user_sql::identifier(rolle));
    });
    QVERIFY(TestServer::adminExec("CREATE ROLE " + user_sql::identifier(rolle)));
    const auto defaultRole = [&] {
        return rootValue(QString(), "select default_role from mysql.user where User = ? and Host = '%'", {name});
    };
    db_pipe pipe;
    QCOMPARE(pipe.new_user(name, "pw", "LESEN", "", rolle, 0, 0, "", "", "", ""), 0);
    QCOMPARE(defaultRole(), rolle);
    UserListe liste;
    liste.read(pipe);
    QCOMPARE(liste.row(name, "%").value(5), rolle);
    int uid, gid;
    QString s[8];
    QCOMPARE(pipe.get_user(name, uid, gid, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], "%"), 0);
    QCOMPARE(s[2], rolle);
    QCOMPARE(pipe.up_user(name, "", "LESEN", "%", "", 0, 0, "", "", "", ""), 0);
    QCOMPARE(defaultRole(), "");
    QVERIFY(m_messages->boxes().isEmpty());

    // A role the server does not know changes nothing.
    QCOMPARE(pipe.up_user(name, "anders", "LESEN", "%", "gibtsnicht", 0, 0, "", "", "", ""), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().startsWith("Die Rolle (Gruppenname) gibt es auf dem Server nicht") &&
                 m_messages->errors().first().endsWith(" Der Benutzer konnte nicht geändert werden"),
             qPrintable(m_messages->errors().first()));
    QVERIFY(canLogin(name, "pw"));
}

// The dialog's role list is the program's levels; the server's roles come apart.
void TestUserAdmin::levelsAndServerRoles()
{
    const QString rolle = kontoName("gwrl");
    auto drop = qScopeGuard([&] { TestServer::adminExec("DROP ROLE IF EXISTS " + rolle); });
    QVERIFY(TestServer::adminExec("CREATE ROLE " + rolle));
    db_pipe pipe;
    QStringList levels{"x"};
    QCOMPARE(pipe.get_rolle(levels), 0);
    QCOMPARE(levels, (QStringList{"x", "LESEN", "SCHREIBEN", "ERWEITERT"}));
    QStringList roles;
    QCOMPARE(pipe.get_server_rollen(roles), 0);
    QVERIFY(roles.contains(rolle));
    QVERIFY(!roles.contains("root"));
    QVERIFY(m_messages->boxes().isEmpty());
}

// A refused create leaves neither an account nor a rolle row, and an earlier
// account of the name keeps its level.
void TestUserAdmin::refusedCreateLeavesNothing_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("text");
    QTest::newRow("duplicate") << "duplicate"
                               << "Das Konto %1@% gibt es schon";
    QTest::newRow("name longer than rolle keeps") << "long"
                                                  << "Der Name %1 ist zu lang";
    QTest::newRow("unknown default role") << "role"
                                          << "Die Rolle (Gruppenname) gibt es auf dem Server nicht";
    QTest::newRow("no password") << "nopwd"
                                 << "Ohne Passwort wird kein Konto angelegt";
    QTest::newRow("unknown level") << "level"
                                   << "Das Recht \"CHEF\" gibt es nicht";
    QTest::newRow("may create accounts, not write rolle")
        << "norolle"
        << "Ihr Benutzer darf die Rechte der Benutzer (Tabelle rolle) nicht ändern";
}

void TestUserAdmin::refusedCreateLeavesNothing()
{
    QFETCH(QString, case_);
    QFETCH(QString, text);
    QString name = kontoName("gwd");
    if (case_ == "long")
        name += "x";
    const QString admin = kontoName("gwadm");
    auto drop = qScopeGuard([&] {
        backAsAdmin(*m_db);
        dropAll(name);
        dropAll(admin);
    });
    db_pipe pipe;
    if (case_ == "duplicate") {
        QCOMPARE(pipe.new_user(name, "erst", "ERWEITERT", "", "", 0, 0, "", "", "", ""), 0);
    } else if (case_ == "norolle") {
        const QString account = user_sql::account(admin, "localhost");
        QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'pw'"));
        QVERIFY(TestServer::adminExec("GRANT CREATE USER ON *.* TO " + account));
        QVERIFY(TestServer::adminExec("GRANT SELECT ON `" + m_db->name() + "`.* TO " + account));
        QVERIFY(connectAs(admin, "pw"));
        QVERIFY(m_db->exec("use `" + m_db->name() + "`"));
    }
    const int accounts = accountsLike(name, name.size());
    QCOMPARE(pipe.new_user(name, case_ == "nopwd" ? "" : "zweit", case_ == "level" ? "CHEF" : "LESEN", "",
                           case_ == "role" ? "gibtsnicht" : "", 0, 0, "", "", "", ""),
             -1);
    QCOMPARE(m_messages->errors().size(), 1);
    const QString box = m_messages->errors().first();
    QVERIFY2(box.startsWith(text.contains("%1") ? text.arg(name) : text) &&
                 box.endsWith(" Neuer Benutzer konnte nicht angelegt werden"),
             qPrintable(box));
    QCOMPARE(accountsLike(name, name.size()), accounts);
    if (case_ == "duplicate") {
        QCOMPARE(rolleOf(m_db->name(), name), "ERWEITERT");
        QVERIFY(canLogin(name, "erst"));
    } else {
        QVERIFY(!accountExists(name, "%"));
        QCOMPARE(rolleOf(m_db->name(), name), "");
    }
}

// The connection dies after the account was made, while the level is being
// written: the account goes again over a new connection, and no row stays.
// When no new connection can be had, the account stays and the box says so.
void TestUserAdmin::killedConnectionMidCreateLeavesNothing_data()
{
    QTest::addColumn<bool>("lockedOut");
    QTest::newRow("a new connection drops the account") << false;
    QTest::newRow("no new connection to be had") << true;
}

void TestUserAdmin::killedConnectionMidCreateLeavesNothing()
{
    QFETCH(bool, lockedOut);
    const QString name = kontoName("gwk");
    const QString admin = kontoName("gwkadm");
    auto drop = qScopeGuard([&] {
        backAsAdmin(*m_db);
        dropAll(name);
        dropAll(admin);
    });
    if (lockedOut) {
        // Its own connection stays open when the account is locked; a new
        // one is refused.
        QVERIFY(asClerk(*m_db, admin, "ALL"));
        QVERIFY(TestServer::adminExec("ALTER USER " + user_sql::account(admin, "localhost") + " ACCOUNT LOCK"));
    }
    const QString id = m_db->value("select connection_id()");
    db_pipe pipe;
    int result = 0;
    const QString other = TestServer::whileAnotherUserWaits(
        m_db->name(), id, "select * from rolle for update", "KILL CONNECTION " + id,
        [&] { result = pipe.new_user(name, "pw", "SCHREIBEN", "", "", 0, 0, "", "", "", ""); });
    QVERIFY2(other.isEmpty(), qPrintable(other));
    QCOMPARE(result, -1);
    QCOMPARE(m_messages->errors().size(), 1);
    const QString box = m_messages->errors().first();
    QCOMPARE(rolleOf(m_db->name(), name), "");
    if (lockedOut) {
        QVERIFY(accountExists(name, "%"));
        QVERIFY2(box.contains(" Das Konto " + name + "@% ist trotzdem angelegt, ohne sein Recht (Tabelle rolle), "
                                                     "und konnte nicht wieder gelöscht werden (") &&
                     !box.contains("konnte nicht angelegt werden") &&
                     box.endsWith("Bitte löschen Sie es in der Benutzerliste"),
                 qPrintable(box));
        return;
    }
    QVERIFY2(box.endsWith(" Neuer Benutzer konnte nicht angelegt werden"), qPrintable(box));
    QVERIFY(!accountExists(name, "%"));
}

// Values a typed statement would choke on: those the server keeps work,
// those it cannot keep (or nobody could log in with) are refused in German
// before anything is written.
void TestUserAdmin::hostileValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<bool>("noEscapes"); // the session reads no backslash escapes
    QTest::addColumn<QString>("refusal");
    QTest::newRow("long password") << kontoName("gwl") << QString(300, QChar(0x00fc)) + "'\\`\"" << false << "";
    QTest::newRow("no backslash escapes") << kontoName("gwe\\'") << "a\\'b\\" << true << "";
    QTest::newRow("spaces around the name") << " " + kontoName("gwsp") + " "
                                            << "pw" << false << "";
    QTest::newRow("NUL in the password") << kontoName("gwn") << QString("a") + QChar(0) + "b" << false
                                         << "Ein Passwort darf kein NUL-Zeichen enthalten";
    QTest::newRow("NUL in the name") << QString("gw") + QChar(0) + "x"
                                     << "pw" << false << "Ein Kontoname darf keine Steuerzeichen";
    QTest::newRow("emoji in the name") << QString("gw") + QString::fromUtf8("\xF0\x9F\x98\x80") << "pw" << false
                                       << "Ein Kontoname darf keine Zeichen wie Emoji enthalten";
}

void TestUserAdmin::hostileValues()
{
    QFETCH(QString, name);
    QFETCH(QString, pwd);
    QFETCH(bool, noEscapes);
    QFETCH(QString, refusal);
    auto drop = qScopeGuard([&] {
        m_db->exec("set session sql_mode = default");
        dropAll(name);
    });
    if (noEscapes)
        QVERIFY(m_db->exec("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    db_pipe pipe;
    if (!refusal.isEmpty()) {
        const int accounts = accountsLike(plainStem(name), name.size());
        QCOMPARE(pipe.new_user(name, pwd, "LESEN", "", "", 0, 0, "", "", "", ""), -1);
        QCOMPARE(m_messages->errors().size(), 1);
        QVERIFY2(m_messages->errors().first().startsWith(refusal) &&
                     m_messages->errors().first().endsWith(" Neuer Benutzer konnte nicht angelegt werden"),
                 qPrintable(m_messages->errors().first()));
        QCOMPARE(accountsLike(plainStem(name), name.size()), accounts);
        QCOMPARE(rolleOf(m_db->name(), name), "");
        if (refusal.contains("Passwort")) {
            // Nor does a change give an account such a password.
            QCOMPARE(pipe.new_user(name, "alt", "LESEN", "", "", 0, 0, "", "", "", ""), 0);
            QCOMPARE(pipe.up_user(name, pwd, "LESEN", "%", "", 0, 0, "", "", "", ""), -1);
            QVERIFY(m_messages->errors().last().startsWith(refusal));
            QVERIFY(canLogin(name, "alt"));
        }
        return;
    }
    QCOMPARE(pipe.new_user(name, pwd, "LESEN", "", "", 0, 0, "", "", "", ""), 0);
    QVERIFY(accountExists(name, "%"));
    QCOMPARE(rolleOf(m_db->name(), name.trimmed()), "LESEN");
    QVERIFY(canLogin(name, pwd));
    QCOMPARE(pipe.up_user(name, pwd + "\\2'", "LESEN", "%", "", 0, 0, "", "", "", ""), 0);
    QVERIFY(canLogin(name, pwd + "\\2'"));
    QVERIFY(!canLogin(name, pwd));
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

// The account is dropped, then its level row fails: the box says the
// account is gone, and whether the row is.
void TestUserAdmin::deleteFailingAfterTheDrop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("row"); // the level row afterwards
    QTest::addColumn<QString>("tail");
    QTest::newRow("row refused by a trigger") << "trigger"
                                              << "LESEN"
                                              << " Das Konto %1@% ist gelöscht, sein Recht in der Tabelle rolle nicht";
    QTest::newRow("connection killed at the row") << "kill"
                                                  << "LESEN"
                                                  << " Das Konto %1@% ist gelöscht, sein Recht in der Tabelle rolle nicht";
    QTest::newRow("answer to the COMMIT lost")
        << "lost"
        << ""
        << " Das Konto %1@% ist gelöscht; ob sein Recht aus der Tabelle rolle gelöscht wurde, ist nicht bekannt";
}

void TestUserAdmin::deleteFailingAfterTheDrop()
{
    QFETCH(QString, how);
    QFETCH(QString, row);
    QFETCH(QString, tail);
    const QString name = kontoName("gwdd");
    auto drop = qScopeGuard([&] { dropAll(name); });
    db_pipe pipe;
    QCOMPARE(pipe.new_user(name, "pw", "LESEN", "", "", 0, 0, "", "", "", ""), 0);
    int result = 0;
    const auto del = [&] { result = pipe.del_user(name); };
    if (how == "trigger") {
        QVERIFY(m_db->exec("create trigger rolle_bleibt before delete on rolle for each row "
                           "signal sqlstate '45000' set message_text = 'rolle bleibt'"));
        del();
    } else if (how == "kill") {
        const QString id = m_db->value("select connection_id()");
        const QString other = TestServer::whileAnotherUserWaits(m_db->name(), id, "select * from rolle for update",
                                                                "KILL CONNECTION " + id, del);
        QVERIFY2(other.isEmpty(), qPrintable(other));
    } else {
        const LostCommitAnswer lost(m_db->dm().db_connection());
        QVERIFY(lost.armed());
        del();
        QVERIFY(lost.fired());
    }
    QCOMPARE(result, -1);
    QVERIFY(!accountExists(name, "%"));
    QCOMPARE(rolleOf(m_db->name(), name), row);
    QCOMPARE(m_messages->errors().size(), 1);
    QVERIFY2(m_messages->errors().first().endsWith(tail.arg(name)), qPrintable(m_messages->errors().first()));
}

// rolle keeps one row per upper-cased name: deleting one of the accounts
// sharing it (other host, other case) leaves the row to the other one; the
// last one takes it along.
void TestUserAdmin::deleteKeepsSharedLevel_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("firstHost");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secondHost");
    const QString name = kontoName("gws");
    QTest::newRow("other host") << name << "%" << name << "localhost";
    QTest::newRow("other case") << name.toLower() << "%" << name.toUpper() << "%";
}

void TestUserAdmin::deleteKeepsSharedLevel()
{
    QFETCH(QString, first);
    QFETCH(QString, firstHost);
    QFETCH(QString, second);
    QFETCH(QString, secondHost);
    auto drop = qScopeGuard([&] {
        dropAll(first);
        dropAll(second);
    });
    db_pipe pipe;
    QCOMPARE(pipe.new_user(first, "pw1", "ERWEITERT", firstHost, "", 0, 0, "", "", "", ""), 0);
    // Another level for the second would take the first's away.
    QCOMPARE(pipe.new_user(second, "pw2", "LESEN", secondHost, "", 0, 0, "", "", "", ""), -1);
    QCOMPARE(m_messages->errors(),
             QStringList{"Ein anderes Konto des Namens " + second + " hat das Recht ERWEITERT, das dieses Konto mit "
                         "ihm teilen würde: bitte wählen Sie ERWEITERT oder einen anderen Namen Neuer Benutzer konnte "
                         "nicht angelegt werden"});
    QVERIFY(!accountExists(second, secondHost));
    QCOMPARE(rolleOf(m_db->name(), first), "ERWEITERT");
    m_messages->clear();
    QCOMPARE(pipe.new_user(second, "pw2", "ERWEITERT", secondHost, "", 0, 0, "", "", "", ""), 0);
    QCOMPARE(pipe.andere_konten(first, firstHost), 1);
    QCOMPARE(pipe.del_user(first, firstHost), 0);
    QVERIFY(!accountExists(first, firstHost));
    QCOMPARE(rolleOf(m_db->name(), second), "ERWEITERT");
    QCOMPARE(pipe.andere_konten(second, secondHost), 0);
    QCOMPARE(pipe.del_user(second, secondHost), 0);
    QCOMPARE(rolleOf(m_db->name(), second), "");
    QVERIFY2(m_messages->boxes().isEmpty(), qPrintable(m_messages->texts().join('\n')));
}

// An account made elsewhere, without a rolle row: a refused change leaves
// its password, its default role and the missing row as they were.
void TestUserAdmin::refusedChangeLeavesAccountAsItWas_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown default role") << "role"
                                          << "Die Rolle (Gruppenname) gibt es auf dem Server nicht";
    QTest::newRow("may manage accounts, not write rolle")
        << "norolle"
        << "Ihr Benutzer darf die Rechte der Benutzer (Tabelle rolle) nicht ändern";
    QTest::newRow("name longer than rolle keeps") << "long"
                                                  << "Der Name ";
    QTest::newRow("may manage accounts, not give the role")
        << "grant"
        << "Ihr Benutzer darf die Rolle (Gruppenname) %1 nicht vergeben";
    // Below the level row stays: the box must not say "not changed".
    QTest::newRow("unknown role, added level cannot be taken back")
        << "nodelete"
        << "Die Rolle (Gruppenname) gibt es auf dem Server nicht";
    QTest::newRow("answer to the level's COMMIT lost") << "lost"
                                                       << "Die Verbindung zum Datenbankserver ist abgebrochen";
}

void TestUserAdmin::refusedChangeLeavesAccountAsItWas()
{
    QFETCH(QString, case_);
    QFETCH(QString, text);
    const QString name = kontoName("gwc") + (case_ == "long" ? "xxxxx" : "");
    const QString rolle = kontoName("gwcr");
    const QString admin = kontoName("gwadm");
    auto drop = qScopeGuard([&] {
        backAsAdmin(*m_db);
        dropAll(name);
        dropAll(admin);
        TestServer::adminExec("DROP ROLE IF EXISTS " + rolle);
        TestServer::adminExec("DROP ROLE IF EXISTS " + rolle + "2");
    });
    const QString account = user_sql::account(name, "%");
    QVERIFY(TestServer::adminExec("CREATE ROLE " + rolle));
    QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'alt'"));
    QVERIFY(TestServer::adminExec("GRANT " + rolle + " TO " + account));
    QVERIFY(TestServer::adminExec("SET DEFAULT ROLE " + rolle + " FOR " + account));
    if (case_ == "norolle") {
        QVERIFY(asClerk(*m_db, admin, "SELECT"));
    } else if (case_ == "grant") {
        // Everything but the ADMIN OPTION of the role it is to give.
        QVERIFY(TestServer::adminExec("CREATE ROLE " + rolle + "2"));
        QVERIFY(asClerk(*m_db, admin, "ALL"));
    }
    if (case_ == "nodelete")
        QVERIFY(m_db->exec("create trigger rolle_bleibt before delete on rolle for each row "
                           "signal sqlstate '45000' set message_text = 'rolle bleibt'"));
    db_pipe pipe;
    std::optional<LostCommitAnswer> lost;
    if (case_ == "lost") {
        lost.emplace(m_db->dm().db_connection());
        QVERIFY(lost->armed());
    }
    const QString group = case_ == "role" || case_ == "nodelete" ? QString("gibtsnicht") : case_ == "grant" ? rolle + "2" : QString();
    QCOMPARE(pipe.up_user(name, "neu", "ERWEITERT", "%", group, 0, 0, "", "", "", ""), -1);
    QVERIFY(!lost || lost->fired());
    QCOMPARE(m_messages->errors().size(), 1);
    const QString box = m_messages->errors().first();
QVERIFY2(box.startsWith(text.contains("%1") ? text.arg(group) : text), qPrintable(box));
const QString tail = case_ == "nodelete"
                         ? " Der Benutzer " + name +
                               "@% ist nur zum Teil geändert, es bleibt: das Recht ERWEITERT "
                               "in der Tabelle rolle (Der Datenbankserver hat den Auftrag abgelehnt: rolle bleibt)"
                     : case_ == "lost" ? " Passwort und Gruppenname von " + name +
                                             "@% sind nicht geändert; ob das Recht ERWEITERT in der Tabelle rolle "
                                             "gespeichert wurde, ist nicht bekannt. Bitte lesen Sie die "
                                             "Benutzerliste neu"
                                       : QString(" Der Benutzer konnte nicht geändert werden");
QVERIFY2(box.endsWith(tail), qPrintable(box));
QVERIFY(canLogin(name, "alt"));
QVERIFY(!canLogin(name, "neu"));
QCOMPARE(rootValue(QString(), "select default_role from mysql.user where User = ? and Host = '%'", {name}), rolle);
QCOMPARE(rolleOf(m_db->name(), name), case_ == "nodelete" || case_ == "lost" ? "ERWEITERT" : "");
}

// An account that may write the program's tables but not manage accounts is
// told so in German; the target account and its level stay as they were.
void TestUserAdmin::withoutCreateUserRightNothingChanges_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("new_user") << Op([](db_pipe &p) {
        return p.new_user(kontoName("gwn"), "pw", "LESEN", "", "", 0, 0, "", "", "", "");
    }) << " Neuer Benutzer konnte nicht angelegt werden";
    QTest::newRow("up_user") << Op([](db_pipe &p) {
        return p.up_user(QStringLiteral("gwziel_ua"), "neu", "ERWEITERT", "%", "", 0, 0, "", "", "", "");
    }) << " Der Benutzer konnte nicht geändert werden";
    QTest::newRow("del_user") << Op([](db_pipe &p) { return p.del_user(QStringLiteral("gwziel_ua")); })
                              << " Benutzer kann nicht gelöscht werden";
    QTest::newRow("set_aktiv") << Op([](db_pipe &p) { return p.set_aktiv(QStringLiteral("gwziel_ua"), false); })
                               << " Benutzer kann nicht aktiviert oder deaktiviert werden";
}

void TestUserAdmin::withoutCreateUserRightNothingChanges()
{
    QFETCH(Op, op);
    QFETCH(QString, sentence);
    const QString ziel = QStringLiteral("gwziel_ua");
    const QString user = kontoName("gwo");
    const QString account = user_sql::account(user, "localhost");
    auto drop = qScopeGuard([&] {
        backAsAdmin(*m_db);
        dropAll(user);
        dropAll(ziel);
    });
    dropAll(ziel);
    db_pipe pipe;
    QCOMPARE(pipe.new_user(ziel, "alt", "SCHREIBEN", "", "", 0, 0, "", "", "", ""), 0);
    QVERIFY(TestServer::adminExec("CREATE USER " + account + " IDENTIFIED BY 'pw'"));
    QVERIFY(TestServer::adminExec("GRANT ALL ON `" + m_db->name() + "`.* TO " + account));
    // It may read the accounts, so that the refusal is the server's own.
    QVERIFY(TestServer::adminExec("GRANT SELECT ON mysql.user TO " + account));
    QVERIFY(TestServer::adminExec("GRANT SELECT ON mysql.global_priv TO " + account));
    QVERIFY(connectAs(user, "pw"));
    QVERIFY(m_db->exec("use `" + m_db->name() + "`"));
    // The new account would be named kontoName("gwn"); a change could only
    // add one of the target's name.
    const auto touchable = [&] { return accountsLike("gwn", 20) + accountsLike(ziel, ziel.size()); };
    const int accounts = touchable();

    QCOMPARE(op(pipe), -1);
    QCOMPARE(m_messages->errors(),
             QStringList{"Ihr Benutzer darf die Benutzerkonten des Servers nicht verwalten (es fehlt das Recht "
                         "CREATE USER). Bitte melden Sie sich als Administrator an" +
                         sentence});
    QCOMPARE(touchable(), accounts);
    QVERIFY(canLogin(ziel, "alt"));
    QCOMPARE(rolleOf(m_db->name(), ziel), "SCHREIBEN");
    // No transaction is left open on the shared connection.
    QVERIFY(m_db->exec("insert into rolle (name, recht) values ('NACH', 'LESEN')"));
    QCOMPARE(rootValue(m_db->name(), "select count(*) from rolle where name = 'NACH'"), "1");
}

void TestUserAdmin::unknownAccountFails_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("get_user") << Op([](db_pipe &p) {
        int uid = 1, gid = 1;
        QString s[8];
        return p.get_user("gw_niemand", uid, gid, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    }) << " Benutzerdaten können nicht gelesen werden";
    QTest::newRow("get_user, other host") << Op([](db_pipe &p) {
        int uid = 1, gid = 1;
        QString s[8];
        return p.get_user("root", uid, gid, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], "10.0.0.%");
    }) << " Benutzerdaten können nicht gelesen werden";
    QTest::newRow("up_user") << Op([](db_pipe &p) {
        return p.up_user("gw_niemand", "pw", "LESEN", "", "", 1, 2, "", "", "", "");
    }) << " Der Benutzer konnte nicht geändert werden";
    QTest::newRow("del_user") << Op([](db_pipe &p) { return p.del_user("gw_niemand"); })
                              << " Benutzer kann nicht gelöscht werden";
    QTest::newRow("set_aktiv") << Op([](db_pipe &p) { return p.set_aktiv("gw_niemand", false); })
                               << " Benutzer kann nicht aktiviert oder deaktiviert werden";
}

void TestUserAdmin::unknownAccountFails()
{
    QFETCH(Op, op);
    QFETCH(QString, sentence);
    db_pipe pipe;
    QCOMPARE(op(pipe), -1);
    QCOMPARE(m_messages->errors().size(), 1);
    const QString box = m_messages->errors().first();
    QVERIFY2(box.startsWith("Das Konto ") && box.contains(" gibt es auf dem Server nicht") && box.endsWith(sentence),
             qPrintable(box));
    QCOMPARE(m_db->count("rolle"), 3);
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
    QVERIFY2(m_messages->errors().first().endsWith("Die Tabelle rolle fehlt in der Datenbank" + sentence),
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
