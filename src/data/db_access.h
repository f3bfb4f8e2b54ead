#pragma once

// The data-access contract shared by every db_pipe method: statements of
// dm_main with named parameters, reading by column name, a transaction per
// write, and database errors turned into the method's box or raised error.

#include "db/app_error.h"
#include "platform/messages.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace db_access {

// The connection of dm_main, connected with its current settings first when
// it is closed or was lost under an earlier statement. Throws DbError when
// that fails.
QSqlDatabase connection();

// A prepared statement of dm_main on the open connection. Throws DbError.
QSqlQuery prepare(const QString &sql);
// Executes a prepared statement. Throws DbError.
void exec(QSqlQuery &query);
// Prepares, binds nothing, executes: for statements without parameters.
QSqlQuery run(const QString &sql);

// Reading a column by name; NULL and missing values read as empty text, 0 or false.
QString text(const QSqlQuery &query, const QString &column);
int integer(const QSqlQuery &query, const QString &column);
bool boolean(const QSqlQuery &query, const QString &column);
// A NULL date reads as 30.12.1899, the date value 0.
QDate date(const QSqlQuery &query, const QString &column);

// The date value 0 of the date-time scale: what a guest without a date of birth holds.
inline QDate nullDate()
{
    return QDate(1899, 12, 30);
}

// Started on construction; rolled back on destruction unless committed.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    // Throws DbError when the server refuses it or the answer is lost; in
    // the latter case only once the server is done with the COMMIT, so that
    // whoever reads next sees whether it went through.
    void commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
    qint64 m_thread = 0; // the connection's thread on the server
    QString m_server;    // which server, and as whom (a thread id means nothing elsewhere)
};

// Runs body; a database error shows the error box (the error's text
// immediately followed by sentence) and gives failValue instead.
template <typename T, typename Body>
T reported(const QString &sentence, T failValue, Body &&body)
{
    try {
        return body();
    } catch (const DbError &e) {
        if (e.details().isEmpty())
            msg::error(e.message() + sentence);
        else
            msg::error(e.message() + sentence, e.details());
        return failValue;
    }
}

// Runs body; a database error is raised again as AppError with sentence appended.
template <typename Body>
auto raised(const QString &sentence, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const DbError &e) {
        throw AppError(e.message() + sentence, e.details());
    }
}

} // namespace db_access
