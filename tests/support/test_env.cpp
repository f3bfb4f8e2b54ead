/*
 * Gives tests a private home folder, an administrator's access to the test server and throwaway
 * databases. Each admin statement runs on a short-lived connection of its own, apart from the data
 * module's. A TestDatabase is created and logged in to through db_pipe, then used through its
 * Tdm_main and finally dropped over the admin connection. A second thread can play another user,
 * which makes lock conflicts repeatable.
 */
#include "test_env.h"

#include "data/db_pipe.h"
#include "db/app_error.h"
#include "db/main_dm.h"
#include "db/sql_util.h"

#include <QAtomicInt>
#include <QCoreApplication>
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

// Opens a connection, runs one statement and removes the connection again. Both error and value
// may be null; value is left untouched when the statement fails or returns no row.
bool adminQuery(const QString &sql, QString *error, QString *value)
{
    const QString connectionName = QStringLiteral("test_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    // The inner block ends the life of db and query before removeDatabase(), which needs every
    // object using the connection to be gone.
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
        db.setHostName(TestServer::host());
        db.setUserName(TestServer::user());
        db.setPassword(TestServer::password());
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (ok && value && query.next())
                *value = query.value(0).toString();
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

QString TestServer::whileAnotherUserWaits(const QString &dbName, const QString &ourConnectionId,
                                          const QString &lockStatement, const QString &otherStatement,
                                          const std::function<void()> &ours)
{
    // Set by the other thread and watched by this one, so that ours() starts only once the lock is
    // held.
    std::atomic<int> stage{0}; // 1: lock held, 2: done, -1: failed
    QString otherError;
    // Qt allows a connection to be used only in the thread that created it, so this one is opened,
    // used and removed entirely inside the thread.
    std::thread other([&] {
        const QString connectionName = QStringLiteral("other_user_") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
            con.setHostName(host());
            con.setUserName(user());
            con.setPassword(password());
            con.setDatabaseName(dbName);
            QSqlQuery q(con);
            bool ok = con.open() && q.exec(QStringLiteral("start transaction")) && q.exec(lockStatement);
            stage = ok ? 1 : -1;
            bool waiting = false;
            // The server refreshes innodb_trx only when it was not read for
            // 0.1 s, so it is polled more slowly than that.
            for (int i = 0; ok && !waiting && i < 100; ++i) {
                // Polling happens inside the open transaction, so the lock stays held meanwhile.
                // At 150 ms a round, 100 rounds give our connection about 15 seconds to start
                // waiting.
                ok = q.exec(QStringLiteral("select count(*) from information_schema.innodb_trx "
                                           "where trx_state = 'LOCK WAIT' and trx_mysql_thread_id = ") +
                            ourConnectionId) &&
                     q.next();
                waiting = ok && q.value(0).toInt() > 0;
                if (!waiting)
                    QThread::msleep(150);
            }
            ok = ok && waiting && q.exec(otherStatement) && q.exec(QStringLiteral("commit"));
            if (!ok)
                otherError = waiting ? q.lastError().text() : QStringLiteral("our statement never waited");
            stage = ok ? 2 : -1;
            // After a successful commit this has nothing to undo. After a failure it releases the
            // lock, so that a statement blocked in ours() can go on and the join below is reached.
            q.exec(QStringLiteral("rollback"));
            con.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    });
    while (stage == 0)
        QThread::msleep(5);
    // Runs on the calling thread and typically blocks there until the other user commits or rolls
    // back. It is skipped when the lock could not be taken.
    if (stage == 1)
        ours();
    // otherError is a plain string written by the other thread; only after the join may it be read
    // here.
    other.join();
    return stage == 2 ? QString() : (otherError.isEmpty() ? QStringLiteral("lock not taken") : otherError);
}

// Every early return leaves m_ok false and a reason in m_error, so a test has to check ok() before
// using the database.
TestDatabase::TestDatabase(const QString &precreatedCharset)
    : m_dm(std::make_unique<Tdm_main>()), m_name(TestServer::uniqueName())
{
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
    // The first login named no database; the second one connects to the database just created.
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
