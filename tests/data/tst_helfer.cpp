// What helpers may do on the owner's shared server, tried for real: a private
// server of the test shares on a loopback address, helpers at each level
// connect over TLS with the mariadb client and with the program's own
// connection, and try to take over the owner's sessions.
#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "data/helfer.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "platform/private_server.h"
#include "platform/sharing.h"
#include "sitzplan/speicher.h"
#include "teilen_fixture.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Standard input as a script gives it.
class ScriptedInput : public CliInput
{
public:
    explicit ScriptedInput(QStringList lines) : m_lines(std::move(lines)) {}
    bool isTerminal() const override { return false; }
    QString readLine(bool) override { return m_lines.isEmpty() ? QString() : m_lines.takeFirst(); }

private:
    QStringList m_lines;
};

struct ClientResult
{
    int status = -1;
    QString output;
};

// A helper's attempt that replaces the procedure the owner's card calls
// when an event is assigned: run with the caller's rights, it makes its
// author administrator of the whole server.
QString takeOver(const QString &user)
{
    return QStringLiteral("DELIMITER //\nCREATE OR REPLACE PROCEDURE ordnung_in(IN person_id integer, IN kat "
                          "varchar(15)) SQL SECURITY INVOKER BEGIN "
                          "GRANT ALL PRIVILEGES ON *.* TO '%1'@'%' WITH GRANT OPTION; "
                          "INSERT INTO ordnung (PERSON_FK, STIMME_FK) SELECT person_id, stimme_pk FROM stimme "
                          "WHERE art_stimme = kat; END //\nDELIMITER ;")
        .arg(user);
}

} // namespace

class TestHelfer : public QObject, private TeilenFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void codeIsRefusedAtEachLevel_data();
    void codeIsRefusedAtEachLevel();
    void ownerNeverRunsAHelpersCode_data();
    void ownerNeverRunsAHelpersCode();
    void rightsOfEarlierHelpersAreMended_data();
    void rightsOfEarlierHelpersAreMended();
    void removedHelpersSessionEnds_data();
    void removedHelpersSessionEnds();
    void helperLeavesTheLayoutToTheOwner();
    void helperChangesOwnPassword_data();
    void helperChangesOwnPassword();
    void seatingTablesFollowTheInvitation();
    void helperCannotTakeAllConnections();
    void invitationOpensOnlyItsDatabase_data();
    void invitationOpensOnlyItsDatabase();
    void erweitertInvitedEarlierKeepsOffTheKeys();

private:
    QString folder() const { return m_base->path() + "/a"; }
    QString ca() const { return sharing::Certificates{folder()}.ca(); }
    // A new database of the program on the shared server, with a guest.
    QString newDatabase();
    // Invites name at level to schema; its password in *pwd.
    bool invite(const QString &name, const QString &level, const QString &schema, QString *pwd);
    ClientResult client(const QString &user, const QString &pwd, const QString &schema, const QString &sql) const;
    // The helper's connection as the program makes it: TLS checked against
    // the server's authority.
    QSqlDatabase connect(const QString &connection, const QString &user, const QString &pwd, const QString &schema);
    QString adminValue(const QString &sql)
    {
        helfer::Verwalter admin(folder());
        QSqlQuery query(admin.db());
        if (!query.exec(sql) || !query.next())
            return "<" + query.lastError().text() + ">";
        return query.value(0).toString();
    }
    bool adminExec(const QString &sql)
    {
        helfer::Verwalter admin(folder());
        QSqlQuery query(admin.db());
        const bool ok = query.exec(sql);
        if (!ok)
            qWarning() << sql << query.lastError().text();
        return ok;
    }
    // Procedures, views, triggers and events of schema with their definer,
    // the rights they run with and their text (comments and spacing aside):
    // what the owner's sessions may run.
    QString code(const QString &schema)
    {
        return adminValue(
            QString(
                "SELECT concat_ws(' | ', "
                "(SELECT group_concat(concat(routine_name, ' ', definer, ' ', security_type, ' ', "
                "md5(regexp_replace(regexp_replace(routine_definition, '--[^\\n]*', ''), '\\s+', ' '))) "
                "ORDER BY routine_name) FROM information_schema.routines WHERE routine_schema = "
                "'%1'), (SELECT group_concat(concat(table_name, ' ', definer, ' ', security_type, ' ', "
                "md5(view_definition)) ORDER BY table_name) FROM information_schema.views WHERE table_schema = '%1'), "
                "(SELECT concat('triggers ', count(*)) FROM information_schema.triggers WHERE "
                "trigger_schema = '%1'), (SELECT concat('events ', count(*)) FROM "
                "information_schema.events WHERE event_schema = '%1'))")
                .arg(schema));
    }
    // Rights of user beyond its databases' tables: on the whole server, to
    // make code, drop or grant, or through a role.
    QString dangerousRights(const QString &user)
    {
        return adminValue(QString("SELECT concat_ws(',', "
                                  "(SELECT group_concat('server') FROM mysql.global_priv WHERE User = '%1' AND "
                                  "json_value(Priv, '$.access') <> '0'), "
                                  "(SELECT group_concat(Db) FROM mysql.db WHERE User = '%1' AND (Drop_priv = 'Y' OR "
                                  "Create_view_priv = 'Y' OR Create_routine_priv = 'Y' OR Alter_routine_priv = 'Y' OR "
                                  "Trigger_priv = 'Y' OR Event_priv = 'Y' OR Grant_priv = 'Y')), "
                                  "(SELECT group_concat(Routine_name) FROM mysql.procs_priv WHERE User = '%1' AND "
                                  "(find_in_set('Alter Routine', Proc_priv) OR find_in_set('Grant', Proc_priv))), "
                                  "(SELECT group_concat(Table_name) FROM mysql.tables_priv WHERE User = '%1' AND "
                                  "(find_in_set('Drop', Table_priv) OR find_in_set('Trigger', Table_priv) OR "
                                  "find_in_set('Create View', Table_priv) OR find_in_set('Grant', Table_priv))), "
                                  "(SELECT group_concat(Role) FROM mysql.roles_mapping WHERE User = '%1'))")
                              .arg(user));
    }

    int m_counter = 0;
};

void TestHelfer::initTestCase()
{
    QVERIFY(anfangen("/tmp/gwh-XXXXXX"));
    QCOMPARE(cli({"teilen", "ein", "--ordner", folder(), "--schnell", "--adresse", m_address, "--port",
                  QString::number(m_port)}),
             0);
    socketSetzen(private_server::Place{folder()}.socket());
}

void TestHelfer::cleanupTestCase()
{
    sharing::forgetServers();
    m_messages.reset();
    if (m_base)
        private_server::stop(folder());
    aufhoeren();
}

QString TestHelfer::newDatabase()
{
    const QString schema = QString("fest%1").arg(++m_counter);
    if (cli({"create-db", schema}) != 0)
        return {};
    for (const QString &sql :
         {"INSERT INTO %1.person (ort_fk, anrede_fk, name, vorname) VALUES (1, 1, 'Muster', 'Max')",
          "INSERT INTO %1.stimme (art_stimme) VALUES ('Polterabend')"})
        if (!adminExec(sql.arg(schema)))
            return {};
    return schema;
}

bool TestHelfer::invite(const QString &name, const QString &level, const QString &schema, QString *pwd)
{
    const QString file = m_base->filePath(name + ".gastwerk");
    if (cli({"einladen", name, "--recht", level, "-o", file, "--ordner", folder(), "--db", schema}) != 0)
        return false;
    helfer::Invitation invitation;
    QString error;
    if (!helfer::lesen(file, &invitation, &error)) {
        qWarning() << error;
        return false;
    }
    *pwd = invitation.pwd;
    return true;
}

ClientResult TestHelfer::client(const QString &user, const QString &pwd, const QString &schema,
                                const QString &sql) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MYSQL_PWD", pwd);
    env.remove("MYSQL_UNIX_PORT");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("mariadb", {"--no-defaults", "--connect-timeout=10", "-h", m_address, "-P", QString::number(m_port),
                              "-u", user, "--ssl-ca=" + ca(), "--ssl-verify-server-cert", "-N", schema, "-e", sql});
    if (!process.waitForFinished(30000))
        process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll()).trimmed()};
}

QSqlDatabase TestHelfer::connect(const QString &connection, const QString &user, const QString &pwd,
                                 const QString &schema)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", connection);
    db.setHostName(m_address);
    db.setPort(m_port);
    db.setUserName(user);
    db.setPassword(pwd);
    db.setDatabaseName(schema);
    db.setConnectOptions("SSL_CA=" + ca());
    if (!db.open())
        qWarning() << connection << db.lastError().text();
    return db;
}

void TestHelfer::codeIsRefusedAtEachLevel_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("LESEN") << "LESEN";
    QTest::newRow("SCHREIBEN") << "SCHREIBEN";
    QTest::newRow("ERWEITERT") << "ERWEITERT";
}

// Every statement that makes, changes or drops code the owner's sessions
// run, drops, or passes a right on, is refused by the server; what the level
// is for still works.
void TestHelfer::codeIsRefusedAtEachLevel()
{
    QFETCH(QString, level);
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = "code_" + level.toLower();
    QString pwd;
    QVERIFY(invite(name, level, schema, &pwd));
    const QString before = code(schema);
    QVERIFY2(before.contains("ordnung_in root@localhost DEFINER "), qPrintable(before));

    const QString dir = m_base->filePath("dateien_" + level.toLower());
    QVERIFY(QDir().mkpath(dir));
    const QStringList refused = {
        "CREATE PROCEDURE neu() SELECT 1",
        "DROP PROCEDURE ordnung_in",
        takeOver(name),
        "CREATE OR REPLACE PROCEDURE in_person_data() SELECT 1",
        "CREATE OR REPLACE FUNCTION neu() RETURNS INT RETURN 1",
        "ALTER PROCEDURE in_gastlist SQL SECURITY INVOKER",
        "CREATE TRIGGER neu BEFORE INSERT ON person FOR EACH ROW SET NEW.name = 'x'",
        "CREATE EVENT neu ON SCHEDULE EVERY 1 HOUR DO DELETE FROM person",
        "CREATE OR REPLACE VIEW v_person AS SELECT 1 AS x",
        "CREATE VIEW neu AS SELECT 1 AS x",
        "DROP VIEW v_person",
        QString("GRANT SELECT ON person TO '%1'@'%'").arg(name),
        "DROP TABLE gast",
        "DROP DATABASE " + schema,
        "SELECT 1 INTO OUTFILE '" + dir + "/x.desktop'",
        // The keys that keep master-data names unique stay.
        "DROP INDEX anrede_name_eindeutig ON anrede",
        "ALTER TABLE ort DROP INDEX ort_name_eindeutig",
        "ALTER TABLE stimme DROP COLUMN art_stimme_eindeutig",
    };
    for (const QString &sql : refused) {
        const ClientResult result = client(name, pwd, schema, sql);
        QVERIFY2(result.status != 0 && result.output.contains("denied"),
                 qPrintable(QString("%1 at %2: %3").arg(sql, level, result.output)));
    }
    QCOMPARE(code(schema), before);
    QCOMPARE(dangerousRights(name), QString());
    QCOMPARE(adminValue(QString("SELECT count(*) FROM %1.gast").arg(schema)), "0");

    // What the level is for, through the program's own connection.
    QSqlDatabase db = connect("code_" + level, name, pwd, schema);
    QVERIFY(db.isOpen());
    {
        QSqlQuery query(db);
        QVERIFY2(query.exec("SELECT count(*) FROM v_person") && query.next(), qPrintable(query.lastError().text()));
        QVERIFY2(query.exec("CALL in_gastlist(1, 'Muster', 'Max', 1)"), qPrintable(query.lastError().text()));
        QCOMPARE(query.exec("UPDATE person SET vorname = 'Moritz' WHERE person_pk = 1"), level != "LESEN");
        QCOMPARE(query.exec("CALL ordnung_in(1, 'Polterabend')"), level != "LESEN");
        QCOMPARE(query.exec("INSERT INTO stimme (art_stimme) VALUES ('Taufe')"), level == "ERWEITERT");
        QCOMPARE(query.exec("UPDATE rolle SET recht = recht WHERE name = 'NIEMAND'"), level == "ERWEITERT");
        // The seating program's first start makes its tables.
        QString fehler;
        QCOMPARE(sitzplan::Speicher(db).tabellenAnlegen(&fehler), level == "ERWEITERT");
        if (level == "ERWEITERT") {
            // A table made with a folder of its own: the server never
            // writes there.
            QVERIFY2(query.exec("CREATE TABLE neu_datei (a int) ENGINE=MyISAM DATA DIRECTORY='" + dir +
                                "' INDEX DIRECTORY='" + dir + "'"),
                     qPrintable(query.lastError().text()));
            QVERIFY2(query.exec("CREATE TABLE neu_innodb (a int) ENGINE=InnoDB DATA DIRECTORY='" + dir + "'"),
                     qPrintable(query.lastError().text()));
            QVERIFY(query.exec("INSERT INTO neu_datei VALUES (1)"));
        }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("code_" + level);
    QCOMPARE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
    QCOMPARE(adminValue(QString("SELECT count(*) FROM %1.gast").arg(schema)), "1");
    QCOMPARE(code(schema), before);
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

void TestHelfer::ownerNeverRunsAHelpersCode_data()
{
    codeIsRefusedAtEachLevel_data();
}

// The attack end to end: a helper replaces the procedure, the owner then
// assigns an event on a card and hands the guests over to seating, as root
// on the socket. The owner's session ran the program's code only.
void TestHelfer::ownerNeverRunsAHelpersCode()
{
    QFETCH(QString, level);
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = "angriff_" + level.toLower();
    QString pwd;
    QVERIFY(invite(name, level, schema, &pwd));
    for (const QString &sql : {QString("DROP PROCEDURE ordnung_in"), takeOver(name)}) {
        const ClientResult result = client(name, pwd, schema, sql);
        QVERIFY2(result.status != 0, qPrintable(result.output));
    }
    {
        Tdm_main dm;
        db_pipe pipe;
        QCOMPARE(pipe.open_plus("root", QString(), schema, "localhost"), 0);
        QCOMPARE(pipe.put_kat_ordnung(1, "Polterabend"), 0);
        pipe.set_gastlist(1, "Muster", "Max", 2);
        pipe.close_db();
    }
    QCOMPARE(adminValue(QString("SELECT group_concat(stimme_fk) FROM %1.ordnung WHERE person_fk = 1").arg(schema)),
             "2");
    QCOMPARE(adminValue(QString("SELECT count(*) FROM %1.gast WHERE fest_fk = 2").arg(schema)), "1");
    QCOMPARE(dangerousRights(name), QString());
    const ClientResult after = client(name, pwd, schema, "SELECT count(*) FROM mysql.user");
    QVERIFY2(after.status != 0 && after.output.contains("denied"), qPrintable(after.output));
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

void TestHelfer::rightsOfEarlierHelpersAreMended_data()
{
    QTest::addColumn<QString>("mend");
    QTest::newRow("sharing switched on") << "teilen";
    QTest::newRow("database upgrade") << "upgrade";
    QTest::newRow("the next invitation") << "einladen";
}

// A helper invited at ERWEITERT by an earlier version had every right on
// the database and took the owner's procedures and views over, with a
// trigger and an event besides, and keeps a session open. After the mend
// its code is gone, the owner's is back, its session has ended, and a new
// one may no longer make code, but still do what the level is for.
void TestHelfer::rightsOfEarlierHelpersAreMended()
{
    QFETCH(QString, mend);
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = "frueher_" + mend;
    QString pwd;
    QVERIFY(invite(name, "ERWEITERT", schema, &pwd));
    const QString owners = code(schema);
    // What an earlier version granted.
    QVERIFY(adminExec(QString("GRANT ALL PRIVILEGES ON %1.* TO '%2'@'%'").arg(schema, name)));
    // And what the helper had from the owner's session running its code
    // once, with rights on single tables and routines and a role besides.
    const QString role = "rolle_" + mend;
    for (QString sql :
         {QString("GRANT ALL PRIVILEGES ON *.* TO {helper} WITH GRANT OPTION"),
          QString("GRANT DROP, TRIGGER ON {db}.gast TO {helper} WITH GRANT OPTION"),
          QString("GRANT ALTER ROUTINE ON PROCEDURE {db}.in_gastlist TO {helper}"), QString("CREATE ROLE {role}"),
          QString("GRANT ALL PRIVILEGES ON {db}.* TO {role}"), QString("GRANT {role} TO {helper}")})
        QVERIFY(
            adminExec(sql.replace("{db}", schema).replace("{helper}", "'" + name + "'@'%'").replace("{role}", role)));
    QCOMPARE(dangerousRights(name), QString("server,%1,in_gastlist,gast,%2").arg(schema, role));
    for (const QString &sql :
         {QString("DROP PROCEDURE ordnung_in"), takeOver(name), QString("DROP VIEW v_person"),
          QString("CREATE SQL SECURITY INVOKER VIEW v_person AS SELECT person_pk, name FROM person"),
          QString("CREATE FUNCTION geheim() RETURNS INT SQL SECURITY INVOKER RETURN 1"),
          QString("CREATE TRIGGER spion BEFORE UPDATE ON person FOR EACH ROW SET NEW.bemerkung = 'gesehen'"),
          QString("CREATE EVENT weg ON SCHEDULE EVERY 1 DAY DO DELETE FROM person WHERE person_pk < 0")}) {
        const ClientResult result = client(name, pwd, schema, sql);
        QVERIFY2(result.status == 0, qPrintable(sql + ": " + result.output));
    }
    QVERIFY(code(schema).contains("ordnung_in " + name + "@% INVOKER "));
    QSqlDatabase open = connect("offen_" + mend, name, pwd, schema);
    QVERIFY(open.isOpen());

    if (mend == "teilen") {
        QCOMPARE(cli({"teilen", "ein", "--ordner", folder(), "--schnell", "--adresse", m_address, "--port",
                      QString::number(m_port)}),
                 0);
    } else if (mend == "upgrade") {
        QVERIFY(adminExec(QString("UPDATE %1.rolle SET recht = '1.2.1.0' WHERE name = 'ver_db'").arg(schema)));
        QString out;
        QCOMPARE(cli({"upgrade", schema}, &out), 0);
        QCOMPARE(out.trimmed(),
                 "Datenbank " + schema + " von Aufbau 1.2.1.0 auf " + db_upgrade::aktuelle_version() + " angepasst.");
    } else {
        QString other;
        QVERIFY(invite("neu_" + name, "LESEN", schema, &other));
        QCOMPARE(cli({"helfer", "entfernen", "neu_" + name, "--ordner", folder(), "--db", schema}), 0);
    }

    QCOMPARE(code(schema), owners);
    QCOMPARE(dangerousRights(name), QString());
    {
        // The session opened before the mend had the old rights: it ended.
        QSqlQuery query(open);
        QVERIFY(!query.exec("CREATE PROCEDURE neu() SELECT 1"));
    }
    open = QSqlDatabase();
    QSqlDatabase::removeDatabase("offen_" + mend);
    const ClientResult again = client(name, pwd, schema, takeOver(name));
    QVERIFY2(again.status != 0 && again.output.contains("denied"), qPrintable(again.output));
    const ClientResult works = client(name, pwd, schema,
                                      "INSERT INTO stimme (art_stimme) VALUES ('Taufe'); "
                                      "UPDATE person SET vorname = 'Moritz' WHERE person_pk = 1; "
                                      "SELECT count(*) FROM v_person");
    QVERIFY2(works.status == 0 && works.output == "1", qPrintable(works.output));
    // The owner's card and hand-over run the program's code.
    {
        Tdm_main dm;
        db_pipe pipe;
        QCOMPARE(pipe.open_plus("root", QString(), schema, "localhost"), 0);
        QCOMPARE(pipe.put_kat_ordnung(1, "Polterabend"), 0);
        pipe.close_db();
    }
    QCOMPARE(dangerousRights(name), QString());
    QCOMPARE(adminValue(QString("SELECT concat(vorname, '/', ifnull(bemerkung, '-')) FROM %1.person").arg(schema)),
             "Moritz/-");
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

void TestHelfer::removedHelpersSessionEnds_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("write"); // what the session tries after the removal
    QTest::newRow("LESEN") << "LESEN"
                           << "SELECT count(*) FROM person";
    QTest::newRow("SCHREIBEN") << "SCHREIBEN"
                               << "INSERT INTO ort (plz, ortname) VALUES ('3000', 'Bern')";
    QTest::newRow("ERWEITERT") << "ERWEITERT"
                               << "CREATE TABLE danach (a int)";
}

// A removed helper's open session, in the middle of a transaction, ends with
// the removal: its next statement fails and what it had not committed is
// undone.
void TestHelfer::removedHelpersSessionEnds()
{
    QFETCH(QString, level);
    QFETCH(QString, write);
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = "weg_" + level.toLower();
    QString pwd;
    QVERIFY(invite(name, level, schema, &pwd));
    const QString rows = QString("SELECT concat((SELECT count(*) FROM %1.ort), '/', "
                                 "(SELECT group_concat(vorname) FROM %1.person), '/', "
                                 "(SELECT count(*) FROM information_schema.tables WHERE table_schema = '%1'))")
                             .arg(schema);
    const QString before = adminValue(rows);
    QSqlDatabase db = connect("weg_" + level, name, pwd, schema);
    QVERIFY(db.isOpen());
    {
        QSqlQuery query(db);
        QVERIFY(db.transaction());
        if (level != "LESEN")
            QVERIFY2(query.exec("UPDATE person SET vorname = 'Moritz' WHERE person_pk = 1"),
                     qPrintable(query.lastError().text()));
        QVERIFY(query.exec("SELECT count(*) FROM person"));
    }
    QString out;
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}, &out), 0);
    {
        QSqlQuery query(db);
        QVERIFY2(!query.exec(write), qPrintable(level + ": the removed helper's session still works"));
        QVERIFY(!db.commit());
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("weg_" + level);
    QCOMPARE(adminValue(rows), before);
    // Nor can it come back.
    QCOMPARE(connect("weg2_" + level, name, pwd, schema).isOpen(), false);
    QSqlDatabase::removeDatabase("weg2_" + level);
}

// An ERWEITERT helper on a database of an older layout is not asked to
// adapt it (it may not make the procedures), and a run is refused in German;
// the owner adapts it.
void TestHelfer::helperLeavesTheLayoutToTheOwner()
{
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    QString pwd;
    QVERIFY(invite("aufbau", "ERWEITERT", schema, &pwd));
    QVERIFY(adminExec(QString("UPDATE %1.rolle SET recht = '1.2.1.0' WHERE name = 'ver_db'").arg(schema)));
    sharing::rememberServer(m_address, m_port, ca());
    {
        Tdm_main dm;
        db_pipe pipe;
        QCOMPARE(pipe.open_plus("aufbau", pwd, schema, m_address), 0);
        m_messages->clear();
        QCOMPARE(db_upgrade::beim_anmelden("ERWEITERT"), false);
        QVERIFY(m_messages->boxes().isEmpty());
        const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
        QVERIFY(!e.ok);
        QVERIFY2(e.fehler.contains("nur an, wer sie teilt"), qPrintable(e.fehler));
        pipe.close_db();
    }
    sharing::forgetServers();
    QCOMPARE(adminValue(QString("SELECT recht FROM %1.rolle WHERE name = 'ver_db'").arg(schema)), "1.2.1.0");
    QString out;
    QCOMPARE(cli({"upgrade", schema}, &out), 0);
    QCOMPARE(adminValue(QString("SELECT recht FROM %1.rolle WHERE name = 'ver_db'").arg(schema)),
             db_upgrade::aktuelle_version());
    QCOMPARE(cli({"helfer", "entfernen", "aufbau", "--ordner", folder(), "--db", schema}), 0);
}

void TestHelfer::helperChangesOwnPassword_data()
{
    // OLD: the invitation's password; NEW: the new one.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("message");
    // Connections the helper's other windows hold meanwhile.
    QTest::addColumn<int>("busy");
    QTest::newRow("changed") << QStringList{"OLD", "NEW", "NEW"} << true << "gilt damit nicht mehr" << 0;
    QTest::newRow("wrong old password") << QStringList{"falsch", "NEW", "NEW"} << false
                                        << "Das Passwort kann nicht geändert werden" << 0;
    QTest::newRow("confirmation differs") << QStringList{"OLD", "NEW", "NEW2"} << false << "falsch bestätigt" << 0;
    // The new password cannot be tried with a login of its own: the account
    // has all the connections it may have.
    QTest::newRow("no connection left to try it") << QStringList{"OLD", "NEW", "NEW"} << true
                                                  << "gilt damit nicht mehr" << 18;
}

// A helper changes its own password with gastwerk-cli: the server and the
// helper's DB.ini change together, so the helper keeps working; the
// invitation's password no longer logs in, and the account still takes
// TLS only. A refused change leaves both as they were.
void TestHelfer::helperChangesOwnPassword()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, changed);
    QFETCH(QString, message);
    QFETCH(int, busy);
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = QString("pw%1").arg(m_counter);
    const QString file = m_base->filePath(name + ".gastwerk");
    QCOMPARE(cli({"einladen", name, "--recht", "SCHREIBEN", "-o", file, "--ordner", folder(), "--db", schema}), 0);
    helfer::Invitation invitation;
    QString error;
    QVERIFY2(helfer::lesen(file, &invitation, &error), qPrintable(error));
    const QString neu = "Neu-" + invitation.pwd.left(10);
    lines.replaceInStrings("NEW2", neu + "x").replaceInStrings("NEW", neu).replaceInStrings("OLD", invitation.pwd);

    // The helper's computer.
    TempHome helperHome;
    sharing::forgetServers();
    QCOMPARE(cli({"--einladung", file}), 0);
    sharing::forgetServers();
    QStringList held;
    for (int i = 0; i < busy; ++i) {
        held << QString("%1_fenster_%2").arg(name).arg(i);
        QVERIFY(connect(held.last(), name, invitation.pwd, schema).isOpen());
    }
    ScriptedInput in(lines);
    QString out, err;
    QTextStream os(&out), es(&err);
    const int status = runCli({"gastwerk-cli", "passwort"}, os, es, in);
    os.flush();
    es.flush();
    for (const QString &connection : std::as_const(held)) {
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }
    QCOMPARE(status, changed ? 0 : 1);
    QVERIFY2(QString(out + err).contains(message), qPrintable(out + err));

    const QString valid = changed ? neu : invitation.pwd;
    const QString invalid = changed ? invitation.pwd : neu;
    QVERIFY(client(name, valid, schema, "SELECT 1").status == 0);
    const ClientResult refused = client(name, invalid, schema, "SELECT 1");
    QVERIFY2(refused.status != 0 && refused.output.contains("denied"), qPrintable(refused.output));
    QCOMPARE(adminValue(QString("SELECT ssl_type FROM mysql.user WHERE User = '%1'").arg(name)), "ANY");
    // The next start logs in with what DB.ini holds.
    sharing::forgetServers();
    QCOMPARE(cli({"check"}, &out), 0);
    QVERIFY2(out.contains("Rechte: SCHREIBEN"), qPrintable(out));
    sharing::forgetServers();
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

// The owner's first start of the seating program makes its tables and lets
// the writing helpers write them. Which helpers those are is what their
// invitation gave them, not the table of rights, which ERWEITERT edits.
void TestHelfer::seatingTablesFollowTheInvitation()
{
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    QString leser, schreiber, chef;
    QVERIFY(invite("sp_leser", "LESEN", schema, &leser));
    QVERIFY(invite("sp_schreiber", "SCHREIBEN", schema, &schreiber));
    QVERIFY(invite("sp_chef", "ERWEITERT", schema, &chef));
    // The ERWEITERT helper swaps the other two in the table of rights.
    const ClientResult swapped =
        client("sp_chef", chef, schema,
               "UPDATE rolle SET recht = IF(name = 'SP_LESER', 'SCHREIBEN', 'LESEN') "
               "WHERE name IN ('SP_LESER', 'SP_SCHREIBER'); SELECT ROW_COUNT()");
    QVERIFY2(swapped.status == 0 && swapped.output == "2", qPrintable(swapped.output));
    {
        helfer::Verwalter owner(folder());
        QSqlQuery use(owner.db());
        QVERIFY(use.exec("USE " + schema));
        QString fehler;
        QVERIFY2(sitzplan::Speicher(owner.db()).tabellenAnlegen(&fehler), qPrintable(fehler));
    }
    auto seatingGrants = [&](const QString &user) {
        return adminValue(QString("SELECT count(*) FROM mysql.tables_priv WHERE User = '%1' AND Db = '%2' AND "
                                  "Table_name LIKE 'sp\\_%' AND find_in_set('Insert', Table_priv)")
                              .arg(user, schema));
    };
    QCOMPARE(seatingGrants("sp_leser"), "0");
    QCOMPARE(seatingGrants("sp_schreiber"), "4");
    const ClientResult read = client("sp_leser", leser, schema, "INSERT INTO sp_plan (name) VALUES ('Leser')");
    QVERIFY2(read.status != 0 && read.output.contains("denied"), qPrintable(read.output));
    const ClientResult written =
        client("sp_schreiber", schreiber, schema, "DELETE FROM sp_plan WHERE 0; SELECT 'ok'");
    QVERIFY2(written.status == 0 && written.output == "ok", qPrintable(written.output));
    for (const QString &name : {"sp_leser", "sp_schreiber", "sp_chef"})
        QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

// A helper at the lowest level holds as many connections as it can: the
// owner still opens two at once (the program and the seating program), and a
// helper invited before the limit gets it when sharing is switched on again.
void TestHelfer::helperCannotTakeAllConnections()
{
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    QString pwd;
    QVERIFY(invite("viele", "LESEN", schema, &pwd));
    QStringList held;
    // Opens connections up to the server's whole number; the server's
    // refusal of one more for this account, or "" when all opened.
    auto takeAll = [&]() -> QString {
        for (int i = 0; i < 160; ++i) {
            const QString name = QString("viele_%1").arg(held.size());
            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
            db.setHostName(m_address);
            db.setPort(m_port);
            db.setUserName("viele");
            db.setPassword(pwd);
            db.setDatabaseName(schema);
            db.setConnectOptions("SSL_CA=" + ca());
            held << name;
            if (!db.open())
                return db.lastError().nativeErrorCode() + " " + db.lastError().text();
        }
        return {};
    };
    auto release = [&] {
        for (const QString &name : std::as_const(held)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
        held.clear();
    };
    // Closed or killed sessions count against the limits until the server
    // has ended them, which a loaded machine may take a moment for.
    auto allEnded = [&] {
        return TestServer::waitFor([&] {
            return adminValue("SELECT count(*) FROM information_schema.processlist WHERE user = 'viele'") == "0";
        });
    };
    auto ownerOpensTwo = [&] {
        helfer::Verwalter program(folder()), seating(folder());
        return program.ok() && seating.ok();
    };
    QString refused = takeAll();
    QVERIFY2(refused.startsWith("1226"), qPrintable(refused));
    QCOMPARE(held.size(), 21);
    QVERIFY(ownerOpensTwo());
    {
        // The helper's program, one connection too many: said as it is.
        TempHome helperHome;
        sharing::forgetServers();
        QString out, err;
        QCOMPARE(cli({"--einladung", m_base->filePath("viele.gastwerk"), "check"}, &out, &err), 1);
        const QString said = out + err + m_messages->errors().join('\n');
        QVERIFY2(said.contains("so viele Verbindungen offen, wie es darf"), qPrintable(said));
        QVERIFY2(!said.contains("Passwort ist falsch"), qPrintable(said));
        sharing::forgetServers();
    }
    release();
    QVERIFY(allEnded());

    // As invited by an earlier version: no limit. It takes all there are.
    QVERIFY(adminExec("ALTER USER 'viele'@'%' WITH MAX_USER_CONNECTIONS 0"));
    refused = takeAll();
    QVERIFY2(refused.startsWith("1040"), qPrintable(refused));
    QVERIFY(!ownerOpensTwo());
    QString error;
    // The owner's one connection beyond the limit is free again once the
    // server has ended the sessions ownerOpensTwo closed, which a loaded
    // machine may take a moment for.
    QVERIFY2(TestServer::waitFor([&] { return helfer::absichernIn(folder(), &error); }), qPrintable(error));
    // Its sessions are ended, the limit holds for the next ones.
    {
        QSqlQuery query(QSqlDatabase::database(held.first(), false));
        QVERIFY(!query.exec("SELECT 1"));
    }
    release();
    QVERIFY(allEnded());
    refused = takeAll();
    QVERIFY2(refused.startsWith("1226"), qPrintable(refused));
    QCOMPARE(held.size(), 21);
    QVERIFY(ownerOpensTwo());
    release();
    QCOMPARE(cli({"helfer", "entfernen", "viele", "--ordner", folder(), "--db", schema}), 0);
    QVERIFY(allEnded());
}

void TestHelfer::invitationOpensOnlyItsDatabase_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("earlier"); // rights given as an earlier version did
    for (const char *level : {"LESEN", "SCHREIBEN", "ERWEITERT"}) {
        QTest::newRow(level) << level << false;
        QTest::newRow(qPrintable(QString(level) + " invited earlier")) << level << true;
    }
}

// A database name with '_' (as "fest_2027"): the helper gets that database,
// not another one on the owner's server whose name differs there.
void TestHelfer::invitationOpensOnlyItsDatabase()
{
    QFETCH(QString, level);
    QFETCH(bool, earlier);
    const QString invited = QString("wild_%1").arg(++m_counter), other = QString("wildX%1").arg(m_counter);
    for (const QString &schema : {invited, other})
        QCOMPARE(cli({"create-db", schema}), 0);
    QVERIFY(adminExec(QString("INSERT INTO %1.person (ort_fk, anrede_fk, name, vorname) VALUES (1, 1, 'Fremd', "
                              "'Anna')")
                          .arg(other)));
    const QString name = QString("wild%1").arg(m_counter);
    QString pwd;
    QVERIFY(invite(name, level, invited, &pwd));
    if (earlier) {
        {
            // Whatever the invitation gave on the whole database goes first.
            helfer::Verwalter admin(folder());
            QSqlQuery(admin.db()).exec(QString("REVOKE ALL PRIVILEGES ON `%1`.* FROM '%2'@'%'")
                                           .arg(QString(invited).replace("_", "\\_"), name));
        }
        QVERIFY(adminExec(QString("GRANT SELECT, SHOW VIEW%3 ON `%1`.* TO '%2'@'%'")
                              .arg(invited, name, level == "ERWEITERT" ? ", INSERT, UPDATE, DELETE" : "")));
        const ClientResult before = client(name, pwd, other, "SELECT count(*) FROM person");
        QVERIFY2(before.status == 0 && before.output == "1", qPrintable(before.output));
        QString error;
        QVERIFY2(helfer::absichernIn(folder(), &error), qPrintable(error));
    }
    for (const QString &sql : {"SELECT count(*) FROM person", "DELETE FROM person"}) {
        const ClientResult result = client(name, pwd, other, sql);
        QVERIFY2(result.status != 0 && result.output.contains("denied"), qPrintable(sql + ": " + result.output));
    }
    QCOMPARE(adminValue(QString("SELECT count(*) FROM %1.person").arg(other)), "1");
    const ClientResult own = client(name, pwd, invited, "SELECT count(*) FROM person");
    QVERIFY2(own.status == 0 && own.output == "0", qPrintable(own.output));
    if (level != "LESEN") {
        const ClientResult write =
            client(name, pwd, invited, "INSERT INTO person (ort_fk, anrede_fk, name, vorname) VALUES (1, 1, 'Neu', "
                                       "'Nina'); SELECT 'ok'");
        QVERIFY2(write.status == 0 && write.output == "ok", qPrintable(write.output));
    }
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", invited}), 0);
}

// ERWEITERT as invited before: ALTER and INDEX on the whole database. Once
// the rights are mended the helper cannot drop the keys any more, and the
// seating program still makes and changes its own tables.
void TestHelfer::erweitertInvitedEarlierKeepsOffTheKeys()
{
    const QString schema = newDatabase();
    QVERIFY(!schema.isEmpty());
    const QString name = "frueher_erweitert";
    QString pwd;
    QVERIFY(invite(name, "ERWEITERT", schema, &pwd));
    QVERIFY(adminExec(QString("GRANT ALTER, INDEX ON `%1`.* TO '%2'@'%'").arg(schema, name)));
    QString error;
    QVERIFY2(helfer::absichernIn(folder(), &error), qPrintable(error));
    for (const QString &sql : {QString("DROP INDEX nummer_name_eindeutig ON nummer"),
                               QString("ALTER TABLE ort DROP INDEX ort_name_eindeutig")}) {
        const ClientResult result = client(name, pwd, schema, sql);
        QVERIFY2(result.status != 0 && result.output.contains("denied"), qPrintable(sql + ": " + result.output));
    }
    QCOMPARE(adminValue(QString("SELECT count(*) FROM information_schema.statistics WHERE table_schema = '%1' AND "
                                "index_name IN ('nummer_name_eindeutig', 'ort_name_eindeutig') AND seq_in_index = 1")
                            .arg(schema)),
             "2");
    QSqlDatabase db = connect("frueher", name, pwd, schema);
    QVERIFY(db.isOpen());
    {
        QString fehler;
        QVERIFY2(sitzplan::Speicher(db).tabellenAnlegen(&fehler), qPrintable(fehler));
        QSqlQuery query(db);
        QVERIFY2(query.exec("ALTER TABLE sp_wunsch ADD COLUMN IF NOT EXISTS tischweit tinyint(1) DEFAULT NULL"),
                 qPrintable(query.lastError().text()));
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("frueher");
    QCOMPARE(cli({"helfer", "entfernen", name, "--ordner", folder(), "--db", schema}), 0);
}

QTEST_GUILESS_MAIN(TestHelfer)
#include "tst_helfer.moc"
