#pragma once

#include <QString>

class QSqlError;

namespace sql_util {

// The text shown to the user for a database error: the server's own message,
// or the client library's when the server said nothing (no connection).
QString errorText(const QSqlError &error);

} // namespace sql_util
