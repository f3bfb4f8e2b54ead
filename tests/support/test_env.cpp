#include "test_env.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "db/sql_util.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <thread>

namespace {

const char *const homeVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
QAtomicInt nameCounter;

} // namespace

TempHome::TempHome()
{
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the destructor relies on that difference to restore either state.
    for (int i = 0; i < 4; ++i)
        m_saved[i] = qgetenv(homeVars[i]);
    qputenv("HOME", m_dir.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toLocal8Bit());
}

TempHome::~TempHome()
{
    for (int i = 0; i < 4; ++i) {
        if (m_saved[i].isNull())
            qunsetenv(homeVars[i]);
        else
            qputenv(homeVars[i], m_saved[i]);
    }
}

QString TempHome::dbIniFile() const
{
    // Has to agree with the XDG_DATA_HOME set in the constructor.
    return m_dir.path() + QStringLiteral("/data/DB.ini");
}

QString TestServer::uniqueName(const QString &prefix)
{
    // The process id separates test programs running side by side, the counter separates calls
    // within one, and six random hex digits guard against leftovers of an earlier process with the
    // same id. The result looks like gwt_4711_0_3fa9c2.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(nameCounter.fetchAndAddRelaxed(1))
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
}

namespace {

// Read once, at the first test database or admin connection, as the
// client library reads MYSQL_UNIX_PORT at its first connection: a test may
// later point the variable at another server (the user's private one) while
// the admin connections stay on the test server.
const QString &ersterSocket()
{
    static const QString socket = qEnvironmentVariable("MYSQL_UNIX_PORT");
    return socket;
}
QString gewaehlterSocket;

// The socket is named on every connection: the client library reads
// MYSQL_UNIX_PORT only once per process, and a test may move to another
// server (a node of a cluster) later.
void toTestServer(QSqlDatabase &db)
{
    db.setHostName(TestServer::host());
    db.setUserName(TestServer::user());
    db.setPassword(TestServer::password());
    const QString socket = TestServer::socket();
    if (!socket.isEmpty())
        db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
}

} // namespace

QString TestServer::socket()
{
    return gewaehlterSocket.isEmpty() ? ersterSocket() : gewaehlterSocket;
}

void TestServer::setSocket(const QString &socket)
{
    gewaehlterSocket = socket;
}

namespace {

bool adminQuery(const QString &sql, QString *error, QString *value, int column = 0)
{
    const QString connectionName = QStringLiteral("test_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
        toTestServer(db);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (ok && value && query.next())
                *value = query.value(column).toString();
            if (!ok && error)
                *error = sql_util::errorText(query.lastError());
        } else if (error) {
            *error = sql_util::errorText(db.lastError());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return ok;
}

} // namespace

QString TestServer::adminValue(const QString &sql)
{
    QString value;
    adminQuery(sql, nullptr, &value);
    return value;
}

bool TestServer::adminExec(const QString &sql, QString *error)
{
    return adminQuery(sql, error, nullptr);
}

namespace {

// The transactions of the server's lock monitor, one text each, opened by its
// "---TRANSACTION" line. SHOW ENGINE INNODB STATUS is drawn up afresh on every
// call, unlike information_schema.innodb_trx, which the server refreshes only
// when nobody read it for a tenth of a second: with many test programs
// polling at once it never would be, and a wait would never be seen.
QStringList transactionsIn(const QString &status)
{
    QStringList blocks = status.split(QStringLiteral("\n---TRANSACTION"));
    blocks.removeFirst();
    return blocks;
}

QString transactionOfThread(const QStringList &blocks, const QString &connectionId)
{
    const QRegularExpression thread(QStringLiteral("\\b(MariaDB|MySQL) thread id %1,").arg(connectionId));
    for (const QString &block : blocks) {
        if (block.contains(thread))
            return block;
    }
    return QString();
}

bool waitsForRowLock(const QString &transaction)
{
    return transaction.contains(QStringLiteral("\nLOCK WAIT "));
}

// A transaction that has begun and not yet ended (the monitor also lists
// sessions whose transaction has not started).
bool isOpen(const QString &transaction)
{
    return transaction.contains(QStringLiteral(", ACTIVE"));
}

QStringList monitorTransactions(QSqlQuery *q = nullptr)
{
    QString status;
    if (q) {
        if (q->exec(QStringLiteral("show engine innodb status")) && q->next())
            status = q->value(2).toString();
    } else {
        adminQuery(QStringLiteral("show engine innodb status"), nullptr, &status, 2);
    }
    return transactionsIn(status);
}

} // namespace

int TestServer::rowLockWaits(const QString &dbName)
{
    const QString table = QStringLiteral(" of table `%1`.").arg(dbName);
    int waits = 0;
    for (const QString &block : monitorTransactions()) {
        if (waitsForRowLock(block) && block.contains(table))
            ++waits;
    }
    return waits;
}

bool TestServer::transactionOpen(const QString &connectionId)
{
    return isOpen(transactionOfThread(monitorTransactions(), connectionId));
}

int TestServer::rowsChangedBy(const QString &connectionId)
{
    static const QRegularExpression undo(QStringLiteral("undo log entries (\\d+)"));
    return undo.match(transactionOfThread(monitorTransactions(), connectionId)).captured(1).toInt();
}

bool TestServer::waitFor(const std::function<bool()> &condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

QString TestServer::whileAnotherUserWaits(const QString &dbName, const QString &ourConnectionId,
                                          const QString &lockStatement, const QString &otherStatement,
                                          const std::function<void()> &ours)
{
    std::atomic<int> stage{0}; // 1: lock held, 2: done, -1: failed
    std::atomic<bool> oursReturned{false};
    QString otherError;
    std::thread other([&] {
        const QString connectionName = QStringLiteral("other_user_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
            toTestServer(con);
            con.setDatabaseName(dbName);
            QSqlQuery q(con);
            bool ok = con.open() && q.exec(QStringLiteral("start transaction")) && q.exec(lockStatement);
            stage = ok ? 1 : -1;
            bool waiting = false;
            // Until our statement waits, or ours() came back without ever
            // waiting. The deadline only keeps a broken server from hanging
            // the test; a loaded machine reaches the wait long before it.
            QDeadlineTimer deadline(std::chrono::minutes(2));
            while (ok && !waiting && !oursReturned && !deadline.hasExpired()) {
                const QStringList blocks = monitorTransactions(&q);
                ok = !blocks.isEmpty();
                waiting = waitsForRowLock(transactionOfThread(blocks, ourConnectionId));
                if (!waiting)
                    QThread::msleep(10);
            }
            ok = ok && waiting && q.exec(otherStatement);
            // A KILL of our connection holds the lock until our session is
            // gone: on a cluster node the kill lands a moment later, and a
            // lock let go first would let our statement through.
            if (ok && otherStatement.startsWith(QStringLiteral("kill"), Qt::CaseInsensitive)) {
                QDeadlineTimer gone(std::chrono::minutes(2));
                const QString left =
                    QStringLiteral("select count(*) from information_schema.processlist where id = ") + ourConnectionId;
                while (ok && !gone.hasExpired() && (ok = q.exec(left) && q.next()) && q.value(0).toInt() > 0)
                    QThread::msleep(10);
            }
            ok = ok && q.exec(QStringLiteral("commit"));
            if (!ok)
                otherError = waiting ? q.lastError().text() : QStringLiteral("our statement never waited");
            stage = ok ? 2 : -1;
            q.exec(QStringLiteral("rollback"));
            con.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    });
    while (stage == 0)
        QThread::msleep(5);
    if (stage == 1)
        ours();
    oursReturned = true;
    other.join();
    return stage == 2 ? QString() : (otherError.isEmpty() ? QStringLiteral("lock not taken") : otherError);
}

TestDatabase::TestDatabase(const QString &precreatedCharset)
    : m_dm(std::make_unique<Tdm_main>()), m_name(TestServer::uniqueName())
{
    TestServer::socket(); // the program's connection below fixes the client library's
    if (!precreatedCharset.isEmpty() &&
        !TestServer::adminExec(QStringLiteral("CREATE DATABASE ") + Tdm_main::quoteIdentifier(m_name) +
                                   QStringLiteral(" CHARACTER SET ") + precreatedCharset,
                               &m_error))
        return;
    db_pipe pipe;
    if (pipe.open_min(TestServer::user(), TestServer::password(), TestServer::host()) != 0) {
        m_error = QStringLiteral("cannot log in to the test server (is MYSQL_UNIX_PORT set?)");
        return;
    }
    try {
        pipe.create_db(m_name);
    } catch (const AppError &e) {
        m_error = e.message();
        return;
    }
    pipe.close_db();
    m_ok = pipe.open_plus(TestServer::user(), TestServer::password(), m_name, TestServer::host()) == 0;
    if (!m_ok)
        m_error = QStringLiteral("cannot connect to ") + m_name;
}

TestDatabase::~TestDatabase()
{
    // The data module is destroyed before its database disappears. IF EXISTS covers a constructor
    // that gave up before creating anything.
    m_dm.reset();
    TestServer::adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + Tdm_main::quoteIdentifier(m_name));
}

bool TestDatabase::exec(const QString &sql, QString *error)
{
    QSqlDatabase db = m_dm->db_connection();
    // A connection that was closed in the meantime is opened again, so a test can go on using this
    // object afterwards.
    if (!db.isOpen() && !db.open()) {
        if (error)
            *error = sql_util::errorText(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        if (error)
            *error = sql_util::errorText(query.lastError());
        return false;
    }
    return true;
}

QString TestDatabase::value(const QString &sql)
{
    QSqlDatabase db = m_dm->db_connection();
    if (!db.isOpen())
        db.open();
    QSqlQuery query(db);
    // A failed statement and an empty result look the same to the caller: both give a null string.
    if (!query.exec(sql) || !query.next())
        return QString();
    return query.value(0).toString();
}

int TestDatabase::count(const QString &table)
{
    // Empty text converts to 0, so a table that cannot be read also counts as 0.
    return value(QStringLiteral("select count(*) from ") + table).toInt();
}
