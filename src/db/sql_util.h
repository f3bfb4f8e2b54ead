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
// The same by the server's error number (DbError::code).
bool connectionLost(int code);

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

// Settings of a session just opened. On a server of a Galera cluster
// (wsrep_on) every read waits until this server has applied what the
// cluster committed before it started (wsrep_sync_wait): a planner who
// reads on one server right after a write on another sees that write. A
// server without these settings is left as it is.
void sitzungEinrichten(const QSqlDatabase &db);

// Opens db. A host name listing several servers separated by commas (the
// nodes of a cluster, each "host" or "host:port") is tried server by
// server: the first that answers and, on a cluster, belongs to it (not
// left, see ausserhalbDesClusters) takes the session. When none does, the
// client library's own attempt at the whole list gives the error. A single
// "host:port" is reached on that port the same way, and gives its own
// error. Each server of a list
// has antwortFrist seconds to connect and greet, unless the connection
// names a time of its own.
bool oeffnen(QSqlDatabase &db);

// The entry of the list ("host" or "host:port", as it stands there) that
// oeffnen last opened db on; empty when db was opened otherwise (a single
// server, or the client library's own attempt at the whole list).
QString server(const QSqlDatabase &db);
constexpr int antwortFrist = 10;

// Whether the server of the open connection db is a node that has left its
// cluster (see ausserhalbDesClusters); false for a single server.
bool getrennt(const QSqlDatabase &db);

// The server's number for a server that has left its cluster: it is up
// but takes no statements ("WSREP has not yet prepared node for
// application use").
constexpr int ausserhalbDesClusters = 1047;

// A read on a session opened before its server left the cluster waits for
// the cluster (wsrep_sync_wait) and gives up as a lock wait timeout (1205):
// where the server reports it is no longer ready, the error is told as the
// server having left (1047). Any other error comes back as it is.
QSqlError imCluster(const QSqlError &error, const QSqlDatabase &db);

} // namespace sql_util
