#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "fake_messages.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

// Session operations of db_pipe against the real server.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loginFailures_data();
    void loginFailures();
    void existSchema();
    void existSchemaRaisesWithoutServer();
    void tryOpenPlus_data();
    void tryOpenPlus();
    void statementsConnectAClosedConnection();
    void getSystemWithAndWithoutDatabase();
    void versions();
    void versionErrorsShowBoxAndPlaceholder();
    void newIndexReportsSuccess();
    void createDbTakesAnyName_data();
    void createDbTakesAnyName();
    void createDbFailureIsRaised();

private:
    std::unique_ptr<FakeMessages> m_messages;
};

void TestSession::init()
{
    m_messages = std::make_unique<FakeMessages>();
}

void TestSession::cleanup()
{
    m_messages.reset();
}

void TestSession::loginFailures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("serverSays");
    QTest::addColumn<QString>("sentence");

    const QString plus = ". Benutzername oder Passwort ist falsch.";
    const QString min = ". Anmeldung an Datenbank nicht möglich.";
    QTest::newRow("open_plus wrong password") << "plus" << "falsch" << "" << "localhost" << "Access denied" << plus;
    // Not a wrong password: said so in German, the server's words behind.
    QTest::newRow("open_plus server unreachable")
        << "plus" << "" << "" << TestServer::unreachableHost() << "Unknown server host"
        << QString("Der Server unter %1 ist nicht erreichbar.").arg(TestServer::unreachableHost());
    QTest::newRow("open_plus missing database")
        << "plus" << "" << "gibt_es_nicht_42" << "localhost" << "Unknown database"
        << QString("Die Datenbank „gibt_es_nicht_42“ gibt es auf dem eigenen Datenbankserver dieses Computers nicht.");
    QTest::newRow("open_min wrong password") << "min" << "falsch" << "" << "localhost" << "Access denied" << min;
    QTest::newRow("open_db wrong password") << "db" << "falsch" << "" << "localhost" << "Access denied"
                                            << ". Verbindung zur Datenbank kann nicht erstellt werden.";
}

void TestSession::loginFailures()
{
    QFETCH(QString, operation);
    QFETCH(QString, password);
    QFETCH(QString, schema);
    QFETCH(QString, server);
    QFETCH(QString, serverSays);
    QFETCH(QString, sentence);

    Tdm_main dm;
    db_pipe pipe;
    int result = 0;
    if (operation == "plus") {
        result = pipe.open_plus(TestServer::user(), password, schema, server);
    } else if (operation == "min") {
        result = pipe.open_min(TestServer::user(), password, server);
    } else {
        QSqlDatabase db = dm.db_connection();
        db.setUserName(TestServer::user());
        db.setPassword(password);
        result = pipe.open_db();
    }
    QCOMPARE(result, -1);
    QVERIFY(!dm.db_connection().isOpen());
    QCOMPARE(m_messages->boxes().size(), 1);
    const FakeMessages::Box box = m_messages->boxes().first();
    QCOMPARE(box.kind, msg::Kind::Error);
    QCOMPARE(box.buttons, "OK");
    QVERIFY2(box.text.contains(serverSays, Qt::CaseInsensitive), qPrintable(box.text));
    if (sentence.startsWith(". ")) {
        QVERIFY2(box.text.endsWith(sentence), qPrintable(box.text));
        QVERIFY(!box.text.startsWith(sentence)); // the server's own message comes first
    } else {
        QVERIFY2(box.text.startsWith(sentence), qPrintable(box.text));
        QVERIFY2(!box.text.contains("Passwort ist falsch"), qPrintable(box.text));
    }
    if (!password.isEmpty())
        QVERIFY(!box.text.contains(password + "'"));
}

void TestSession::existSchema()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QVERIFY(pipe.exist_schema(db.name()));
    QVERIFY(!pipe.exist_schema(db.name() + "_nicht"));
    QVERIFY(!pipe.exist_schema(QString()));
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestSession::existSchemaRaisesWithoutServer()
{
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_min(TestServer::user(), "falsch", TestServer::host()), -1);
    try {
        pipe.exist_schema("feierbuch");
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QVERIFY2(e.message().startsWith("Der Server hat die Anmeldung abgelehnt"), qPrintable(e.message()));
        QVERIFY2(e.details().contains("Access denied"), qPrintable(e.details()));
        QVERIFY(e.message().endsWith(". Schema kann nicht ermittelt werden."));
    }
    QCOMPARE(m_messages->boxes().size(), 1); // only open_min's own box
}

// The quiet login the start tries first: connected to an existing database,
// or no box, a closed connection and the database setting as it was, so
// that open_min after it logs in to the server alone.
void TestSession::tryOpenPlus_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("schema"); // "*": the test's database
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("refused"); // the login itself, not the server or database
    QTest::newRow("existing database") << TestServer::password() << "*" << TestServer::host() << true << false;
    QTest::newRow("missing database") << TestServer::password() << "gibt_es_nicht_42" << TestServer::host() << false
                                      << false;
    QTest::newRow("no database named") << TestServer::password() << "" << TestServer::host() << false << false;
    QTest::newRow("wrong password") << "falsch" << "*" << TestServer::host() << false << true;
    QTest::newRow("server unreachable") << TestServer::password() << "*" << TestServer::unreachableHost() << false
                                        << false;
}

void TestSession::tryOpenPlus()
{
    QFETCH(QString, password);
    QFETCH(QString, schema);
    QFETCH(QString, server);
    QFETCH(bool, connects);
    QFETCH(bool, refused);
    TestDatabase db;
    REQUIRE_DB(db);
    if (schema == "*")
        schema = db.name();
    db_pipe pipe;
    dm_main->db_connection().close();
    dm_main->db_connection().setDatabaseName(QString());
    bool wasRefused = !refused;
    QString reason;
    QCOMPARE(pipe.try_open_plus(TestServer::user(), password, schema, server, &wasRefused, &reason), connects);
    QCOMPARE(wasRefused, refused);
    if (refused)
        QVERIFY2(reason.contains("Access denied"), qPrintable(reason));
    QVERIFY(m_messages->boxes().isEmpty());
    QSqlDatabase connection = dm_main->db_connection();
    QCOMPARE(connection.isOpen(), connects);
    if (connects) {
        QSqlQuery query(connection);
        QVERIFY(query.exec("select database()") && query.next());
        QCOMPARE(query.value(0).toString(), schema);
        return;
    }
    QCOMPARE(connection.databaseName(), QString());
    if (server == TestServer::host()) {
        // The way after it: a login to the server alone.
        QCOMPARE(pipe.open_min(TestServer::user(), TestServer::password(), server), 0);
        QSqlQuery query(connection);
        QVERIFY(query.exec("select database()") && query.next());
        QVERIFY(query.value(0).isNull());
    }
}

void TestSession::statementsConnectAClosedConnection()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QCOMPARE(pipe.close_db(), 0);
    QVERIFY(!db.dm().db_connection().isOpen());
    QCOMPARE(pipe.get_db_ver(), db_upgrade::aktuelle_version());
    QVERIFY(db.dm().db_connection().isOpen());
    QCOMPARE(pipe.open_db(), 0);
    QCOMPARE(pipe.get_prog_ver(), "1.1.0.0");
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestSession::getSystemWithAndWithoutDatabase()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QStringList lines = pipe.get_system();
    QCOMPARE(lines.size(), 7);
    const QStringList labels = {"Version: ", "Aktuelle Zeit: ", "Benutzer: ", "Aktueller Benutzer: ",
                                "Nutzer: ", "Systemnutzer: ", "Schema: "};
    for (int i = 0; i < 7; ++i)
        QVERIFY2(lines.at(i).startsWith(labels.at(i)), qPrintable(lines.at(i)));
    QVERIFY(lines.at(0).contains("MariaDB"));
    QVERIFY2(QRegularExpression("^Aktuelle Zeit: \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(lines.at(1)).hasMatch(),
             qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), "Benutzer: root@localhost");
    QCOMPARE(lines.at(6), "Schema: " + db.name());

    pipe.close_db();
    QCOMPARE(pipe.open_min(TestServer::user(), TestServer::password(), TestServer::host()), 0);
    // open_min leaves the database setting as it was; a session without one:
    db.dm().db_connection().setDatabaseName(QString());
    QCOMPARE(pipe.open_db(), 0);
    lines = pipe.get_system();
    QCOMPARE(lines.last(), "Schema: ");
}

void TestSession::versions()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QVERIFY(db.exec("update rolle set recht = '2.0.1.7' where name = 'ver_db'"));
    QCOMPARE(pipe.get_db_ver(), "2.0.1.7");
    QVERIFY(db.exec("delete from rolle where name = 'ver_prog'"));
    QCOMPARE(pipe.get_prog_ver(), QString());
    QVERIFY(m_messages->boxes().isEmpty());
}

void TestSession::versionErrorsShowBoxAndPlaceholder()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QVERIFY(db.exec("rename table rolle to rolle_weg"));
    QCOMPARE(pipe.get_prog_ver(), "?.?.?.?");
    QCOMPARE(pipe.get_db_ver(), "?.?.?.?");
    const QStringList errors = m_messages->errors();
    QCOMPARE(errors.size(), 2);
    QCOMPARE(errors.at(0), "Die Tabelle rolle fehlt in der Datenbank Programmversion kann nicht ermittelt werden");
    QVERIFY(m_messages->boxes().at(0).details.endsWith("rolle' doesn't exist"));
    QVERIFY(errors.at(1).endsWith(" Datenbankversion kann nicht ermittelt werden"));
}

void TestSession::newIndexReportsSuccess()
{
    TestDatabase db;
    REQUIRE_DB(db);
    db_pipe pipe;
    QCOMPARE(pipe.new_index(), 0);
    QCOMPARE(m_messages->boxes().size(), 1);
    QCOMPARE(m_messages->boxes().first().kind, msg::Kind::Information);
    QCOMPARE(m_messages->boxes().first().text, "Index wurden erfolgreich neu erstellt");
}

void TestSession::createDbTakesAnyName_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("backtick and semicolon") << "we`ird; drop";
    QTest::newRow("quotes") << "o'neil \"x\"";
    QTest::newRow("spaces") << "mit  leerzeichen";
    QTest::newRow("umlauts") << "Hochzeit Müller";
    QTest::newRow("comment and backslash") << "a -- b\\c";
}

void TestSession::createDbTakesAnyName()
{
    QFETCH(QString, suffix);
    const QString name = TestServer::uniqueName("gwx").left(20) + suffix;
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_min(TestServer::user(), TestServer::password(), TestServer::host()), 0);
    QSqlQuery count(dm.db_connection());
    // Other test programs create databases at the same time; only ours may be
    // new apart from theirs, which all start with "gw".
    const auto schemata = [&count] {
        QSet<QString> names;
        if (count.exec("select schema_name from information_schema.schemata"))
            while (count.next())
                names << count.value(0).toString();
        return names;
    };
    const QSet<QString> before = schemata();

    pipe.create_db(name);
    QVERIFY(pipe.exist_schema(name));
    QSet<QString> added = schemata() - before;
    QVERIFY(added.remove(name));
    for (const QString &other : added)
        QVERIFY2(other.startsWith("gw") && !name.startsWith(other), qPrintable(other));
    QVERIFY(count.exec("select count(*) from " + Tdm_main::quoteIdentifier(name) + ".rolle"));
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toInt(), 3);

    pipe.close_db();
    QCOMPARE(pipe.open_plus(TestServer::user(), TestServer::password(), name, TestServer::host()), 0);
    QCOMPARE(pipe.get_system().last(), "Schema: " + name);
    QVERIFY(m_messages->boxes().isEmpty());
    QVERIFY(TestServer::adminExec("DROP DATABASE " + Tdm_main::quoteIdentifier(name)));
}

void TestSession::createDbFailureIsRaised()
{
    Tdm_main dm;
    db_pipe pipe;
    QCOMPARE(pipe.open_min(TestServer::user(), TestServer::password(), TestServer::host()), 0);
    try {
        pipe.create_db(QString(70, 'x')); // longer than a database name may be
        QFAIL("no error raised");
    } catch (const AppError &e) {
        QVERIFY2(e.message().endsWith(". DB kann nicht angelegt werden."), qPrintable(e.message()));
        QVERIFY2(e.message().startsWith("Der Name " + QString(70, 'x') + " ist als Name einer Datenbank nicht erlaubt"),
                 qPrintable(e.message()));
        QVERIFY2(e.details().startsWith("Incorrect database name"), qPrintable(e.details()));
    }
    QVERIFY(m_messages->boxes().isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
