#pragma once

#include "app_error.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlError;

namespace sql_util {

// The text shown to the user for a database error: the server's own message,
// or the client library's when the server said nothing (no connection).
QString errorText(const QSqlError &error);

// The German sentence a user is shown for server error code, naming what
// the server's text names where that helps (a table, a database); the
// server's own text goes under the box's details. Without a full stop, as
// the callers append their own sentence, as they did to the server's text.
QString deutsch(int code, const QString &serverText);

// The errors after which the connection is dead (the server went away, was
// restarted or killed it) and must be opened again.
bool connectionLost(const QSqlError &error);

// The error to raise for a failed statement, connect or fetch. When it says
// the connection is lost, dm_main opens it again at the next statement.
DbError dbError(const QSqlError &error);

// Whether a statement that failed so may have been carried out all the
// same: the connection broke off after the statement reached the server.
bool outcomeUnknown(const QSqlError &error);

// The error to raise for a failed COMMIT: when the connection broke after
// the COMMIT was sent, nobody can tell whether the server committed.
DbError commitError(const QSqlError &error);

// Tests break the connection here, between the last statement of a
// transaction and its COMMIT.
extern std::function<void(const QSqlDatabase &)> beforeCommit;

} // namespace sql_util
