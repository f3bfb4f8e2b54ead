#include "db_access.h"

#include "db/main_dm.h"
#include "db/sql_util.h"

#include <QSqlError>
#include <QThread>
#include <QVariant>

namespace db_access {

QSqlDatabase connection()
{
    if (!dm_main)
        throw DbError(QStringLiteral("Kein Datenmodul"));
    QSqlDatabase db = dm_main->db_connection();
    // The dead connection is dropped only here, once the statements of the
    // failed call are gone, and opened again with the same settings.
    if (dm_main->take_connection_lost())
        db.close();
    if (!db.isOpen()) {
        if (!sql_util::oeffnen(db))
            throw sql_util::dbError(db.lastError());
        sql_util::sitzungEinrichten(db);
        emit dm_main->connected();
    }
    return db;
}

QSqlQuery prepare(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.prepare(sql))
        throw sql_util::dbError(sql_util::imCluster(query.lastError(), dm_main->db_connection()));
    return query;
}

void exec(QSqlQuery &query)
{
    if (!query.exec())
        throw sql_util::dbError(sql_util::imCluster(query.lastError(), dm_main ? dm_main->db_connection() : QSqlDatabase()));
}

QSqlQuery run(const QString &sql)
{
    QSqlQuery query = prepare(sql);
    exec(query);
    return query;
}

QString text(const QSqlQuery &query, const QString &column)
{
    // Dates and times read as text the way a German desktop shows them.
    const QVariant v = query.value(column);
    switch (v.userType()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return v.toString();
    }
}

int integer(const QSqlQuery &query, const QString &column)
{
    return query.value(column).toInt();
}

bool boolean(const QSqlQuery &query, const QString &column)
{
    // Read as a number: a bit(1) column arrives as a one-character string
    // whose toBool() is true even for b'0'.
    const QVariant v = query.value(column);
    if (v.userType() == QMetaType::QByteArray || v.userType() == QMetaType::QString) {
        const QByteArray raw = v.toByteArray();
        if (raw.size() == 1 && (raw.at(0) == '\0' || raw.at(0) == '\1'))
            return raw.at(0) == '\1';
    }
    return v.toLongLong() != 0;
}

QDate date(const QSqlQuery &query, const QString &column)
{
    const QVariant v = query.value(column);
    const QDate d = v.toDate();
    return d.isValid() ? d : nullDate();
}

namespace {

// Waits until the server's thread of a connection whose COMMIT lost its
// answer is gone: until then the server may still be carrying the COMMIT
// out, and a row read on a new connection shows the state before it. The
// old connection is closed when the new one opens, which ends the thread
// after its COMMIT; one that lingers is killed.
// The server a connection is on and the user it runs as. After a lost
// answer the new connection may be on another server of a cluster (a host
// list), where the old thread's id may be another user's session.
const QString werBinIch = QStringLiteral("select connection_id(), concat_ws(':', @@hostname, @@port, @@socket, "
                                         "@@server_id, user())");

void abwarten(qint64 thread, const QString &server)
{
    try {
        QSqlDatabase db = connection();
        QSqlQuery query(db);
        // Elsewhere the old thread is out of reach: neither waited for nor
        // killed.
        if (server.isEmpty() || !query.exec(werBinIch) || !query.next() || query.value(1).toString() != server)
            return;
        const QString da = QStringLiteral("select count(*) from information_schema.processlist where id = %1 "
                                          "and user = substring_index(user(), '@', 1)")
                               .arg(thread);
        for (int i = 0; i < 250; ++i) {
            if (!query.exec(da) || !query.next() || query.value(0).toInt() == 0)
                return;
            if (i == 100)
                QSqlQuery(db).exec(QStringLiteral("kill connection %1").arg(thread));
            QThread::msleep(20);
        }
    } catch (const DbError &) {
    }
}

} // namespace

Transaction::Transaction() : m_db(connection())
{
    // Asked before the transaction starts: a statement inside it would
    // change the row number the server's messages name.
    QSqlQuery thread(m_db);
    if (thread.exec(werBinIch) && thread.next()) {
        m_thread = thread.value(0).toLongLong();
        m_server = thread.value(1).toString();
    }
    thread.finish();
    if (!m_db.transaction())
        throw sql_util::dbError(m_db.lastError());
    m_active = true;
}

Transaction::~Transaction()
{
    if (m_active)
        m_db.rollback();
}

void Transaction::commit()
{
    // A failed COMMIT leaves the transaction open on the shared connection:
    // the destructor must still roll it back.
    if (sql_util::beforeCommit)
        sql_util::beforeCommit(m_db);
    if (!m_db.commit()) {
        const DbError error = sql_util::commitError(m_db.lastError());
        if (error.outcomeUnknown() && m_thread > 0)
            abwarten(m_thread, m_server);
        throw error;
    }
    m_active = false;
}

} // namespace db_access
