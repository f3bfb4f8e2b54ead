#include "data/db_pipe.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "fake_messages.h"
#include "guest_fixture.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTest>

// What a user is told when the server refuses or cannot be reached, each
// failure provoked for real: a German sentence in the box, the server's own
// words under its details, and the caption of the step that failed after it.
class TestServerFehler : public QObject
{
    Q_OBJECT

private slots:
    void germanSentenceServerTextInDetails_data();
    void germanSentenceServerTextInDetails();
};

void TestServerFehler::germanSentenceServerTextInDetails_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");    // the box, without the caption after it
    QTest::addColumn<QString>("details"); // a pattern for the server's text
    QTest::newRow("table missing") << "table"
                                   << "Die Tabelle person fehlt in der Datenbank"
                                   << "^Table '.*\\.person' doesn't exist$";
    QTest::newRow("connection killed") << "kill"
                                       << "Die Verbindung zum Datenbankserver"
                                       << "gone away|Lost connection|killed|disconnected";
    QTest::newRow("no right to the table") << "rights"
                                           << "Dem Benutzer fehlt auf dem Datenbankserver das Recht dazu"
                                           << "^SELECT command denied to user";
    QTest::newRow("server gone, its socket with it")
        << "socket"
        << "Der Datenbankserver ist nicht erreichbar: er läuft nicht, oder die Adresse in der Verbindung stimmt nicht"
        << "^Can't connect to local (MySQL |MariaDB )?server through socket";
}

void TestServerFehler::germanSentenceServerTextInDetails()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, details);
    TestDatabase db;
    REQUIRE_DB(db);
    const int guest = insertGuest(db, QStringLiteral("Muster"), QStringLiteral("Hans"));
    FakeMessages messages;
    db_pipe pipe;
    QString caption = QStringLiteral(". Personendaten können nicht ausgelesen werden.");
    if (how == "table") {
        QVERIFY(breakTable(db, QStringLiteral("person")));
        pipe.person_da(guest);
    } else if (how == "kill") {
        QVERIFY(TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + db.value("select connection_id()")));
        pipe.person_da(guest);
    } else if (how == "socket") {
        // The connection is lost, and the server it was opened on cannot be
        // reached again when the next statement opens it anew.
        QSqlDatabase connection = db.dm().db_connection();
        const QString options = connection.connectOptions();
        auto again = qScopeGuard([&] { connection.setConnectOptions(options); });
        QVERIFY(TestServer::adminExec(QStringLiteral("KILL CONNECTION ") + db.value("select connection_id()")));
        pipe.person_da(guest); // finds the connection gone
        messages.clear();
        connection.setConnectOptions(QStringLiteral("UNIX_SOCKET=/nonexistent/gastwerk.sock"));
        pipe.person_da(guest);
    } else {
        const QString user = TestServer::uniqueName(QStringLiteral("gwsf")).left(30);
        QVERIFY(TestServer::adminExec(QStringLiteral("CREATE USER '%1'@'localhost' IDENTIFIED BY 'pw'").arg(user)));
        auto drop = qScopeGuard([&] { TestServer::adminExec(QStringLiteral("DROP USER '%1'@'localhost'").arg(user)); });
        QVERIFY(
            TestServer::adminExec(QStringLiteral("GRANT SELECT ON `%1`.ort TO '%2'@'localhost'").arg(db.name(), user)));
        QCOMPARE(pipe.open_plus(user, QStringLiteral("pw"), db.name(), TestServer::host()), 0);
        pipe.person_da(guest);
    }
    QCOMPARE(messages.boxes().size(), 1);
    const FakeMessages::Box box = messages.boxes().first();
    QCOMPARE(box.kind, msg::Kind::Error);
    QVERIFY2(box.text.startsWith(text) && box.text.endsWith(caption), qPrintable(box.text));
    QVERIFY2(QRegularExpression(details).match(box.details).hasMatch(), qPrintable(box.details));
    // No English sentence of the server's in the box itself.
    QVERIFY2(!QRegularExpression(details).match(box.text).hasMatch(), qPrintable(box.text));
}

QTEST_GUILESS_MAIN(TestServerFehler)
#include "tst_server_fehler.moc"
