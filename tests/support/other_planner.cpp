#include "other_planner.h"

#include "db/sql_util.h"
#include "test_env.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>

namespace {

QSqlDatabase opened(const QString &name, const QString &dbName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(TestServer::host());
    db.setUserName(TestServer::user());
    db.setPassword(TestServer::password());
    db.setDatabaseName(dbName);
    db.open();
    return db;
}

} // namespace

OtherPlanner::OtherPlanner(const QString &dbName)
    : m_name(QStringLiteral("other_planner_") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase db = opened(m_name, dbName);
    m_ok = db.isOpen() && QSqlQuery(db).exec(QStringLiteral("start transaction"));
}

OtherPlanner::~OtherPlanner()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("rollback"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

bool OtherPlanner::exec(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (q.exec(sql))
        return true;
    if (error)
        *error = sql_util::errorText(q.lastError());
    return false;
}

DeadlockAtCommit::DeadlockAtCommit(const QString &dbName, const QString &otherStatement)
{
    // Forty changed rows weigh more than a page's few: the server picks our
    // transaction to roll back.
    if (!TestServer::adminExec(QStringLiteral("create table if not exists `%1`.sperre (id int primary key, n int)")
                                   .arg(dbName)) ||
        !TestServer::adminExec(QStringLiteral("insert ignore into `%1`.sperre select seq, 0 from `%1`.seq_1_to_40")
                                   .arg(dbName)))
        return;
    std::promise<bool> holding;
    std::future<bool> held = holding.get_future();
    std::future<void> go = m_go.get_future();
    std::promise<QString> outcome;
    m_outcome = outcome.get_future();
    m_thread = std::thread([dbName, otherStatement, holding = std::move(holding), go = std::move(go),
                            outcome = std::move(outcome)]() mutable {
        const QString name = QStringLiteral("deadlock_") + QUuid::createUuid().toString(QUuid::Id128);
        QString result;
        {
            QSqlDatabase db = opened(name, dbName);
            QSqlQuery q(db);
            const bool ok = db.isOpen() && q.exec(QStringLiteral("start transaction")) &&
                            q.exec(QStringLiteral("update sperre set n = n + 1"));
            holding.set_value(ok);
            if (ok) {
                go.wait_for(std::chrono::minutes(1));
                if (!q.exec(otherStatement) || !q.exec(QStringLiteral("commit")))
                    result = sql_util::errorText(q.lastError());
            } else {
                result = sql_util::errorText(q.lastError());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        outcome.set_value(result);
    });
    if (held.wait_for(std::chrono::minutes(1)) != std::future_status::ready || !held.get())
        return;
    m_armed = true;
    std::shared_ptr<int> code = m_code;
    std::shared_ptr<bool> fired = m_fired;
    std::promise<void> *start = &m_go;
    sql_util::beforeCommit = [code, fired, start](const QSqlDatabase &db) {
        if (*fired)
            return;
        *fired = true;
        start->set_value();
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select * from sperre where id = 1 for update")))
            return;
        const DbError error = sql_util::dbError(q.lastError());
        *code = error.code();
        throw error;
    };
}

QString DeadlockAtCommit::otherOutcome()
{
    if (m_joined || !m_thread.joinable())
        return QStringLiteral("no other planner");
    if (!*m_fired)
        m_go.set_value();
    *m_fired = true;
    m_thread.join();
    m_joined = true;
    return m_outcome.get();
}

DeadlockAtCommit::~DeadlockAtCommit()
{
    sql_util::beforeCommit = nullptr;
    if (!m_joined && m_thread.joinable())
        otherOutcome();
}
