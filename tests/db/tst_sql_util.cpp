#include "db/sql_util.h"
#include "test_env.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

// Opening a connection to a list of servers, with servers that do not
// behave: the session must still reach the one that does.
class TestSqlUtil : public QObject
{
    Q_OBJECT

private slots:
    void silentServerGivesWayToTheNext_data();
    void silentServerGivesWayToTheNext();
};

namespace {

// Takes TCP connections (the system does, into its queue) and never says
// a word: a server that hangs, or a stranger that keeps clients waiting.
class Schweiger
{
public:
    Schweiger()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~Schweiger()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

struct Ergebnis
{
    bool offen = false;
    QString socket;
};

} // namespace

void TestSqlUtil::silentServerGivesWayToTheNext_data()
{
    QTest::addColumn<QString>("liste");
    QTest::addColumn<QString>("optionen");
    QTest::newRow("first of two") << "127.0.0.1:PORT,localhost" << QString();
    // A time given with the connection is its own.
    QTest::newRow("own time") << "127.0.0.1:PORT,localhost" << "MYSQL_OPT_CONNECT_TIMEOUT=2";
    QTest::newRow("silent, then none") << "127.0.0.1:PORT,127.0.0.1:1,localhost" << QString();
}

void TestSqlUtil::silentServerGivesWayToTheNext()
{
    QFETCH(QString, liste);
    QFETCH(QString, optionen);
    const Schweiger schweiger;
    QVERIFY(schweiger.port() > 0);
    liste.replace(QLatin1String("PORT"), QString::number(schweiger.port()));
    // On a thread of its own: before the connection gave up on a silent
    // server it waited for good, and the test must still end.
    auto ergebnis = std::make_shared<std::promise<Ergebnis>>();
    std::future<Ergebnis> kommt = ergebnis->get_future();
    std::thread([ergebnis, liste, optionen] {
        Ergebnis e;
        const QString name = TestServer::uniqueName(QStringLiteral("gastwerk-schweiger"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            db.setHostName(liste);
            db.setUserName(TestServer::user());
            db.setPassword(TestServer::password());
            db.setConnectOptions(optionen);
            e.offen = sql_util::oeffnen(db);
            QSqlQuery query(db);
            if (e.offen && query.exec(QStringLiteral("select @@socket")) && query.next())
                e.socket = query.value(0).toString();
            // The settings stay as given, for the next opening.
            if (db.hostName() != liste || db.connectOptions() != optionen)
                e.socket = QStringLiteral("changed: ") + db.hostName() + QLatin1Char(' ') + db.connectOptions();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        ergebnis->set_value(e);
    }).detach();
    // Each silent server has its time to answer; well beyond that the
    // opening hangs.
    QVERIFY2(kommt.wait_for(std::chrono::seconds(6 * sql_util::antwortFrist)) == std::future_status::ready,
             "the opening still waits for a server that says nothing");
    const Ergebnis e = kommt.get();
    QVERIFY(e.offen);
    QCOMPARE(e.socket, TestServer::socket());
}

QTEST_GUILESS_MAIN(TestSqlUtil)
#include "tst_sql_util.moc"
