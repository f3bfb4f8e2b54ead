#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Runs SQL scripts with the rules of the MySQL command-line client:
// statements end with the current delimiter (";" at first), a line
// "DELIMITER x" changes it, lines starting with "--" are comments, and
// quoted text and identifiers may contain the delimiter.
namespace script_runner {

// The statements of a script in order, without their delimiters.
QStringList split(const QString &script);

// Sends the statements one at a time; the first failing statement stops the
// run and is thrown as DbError with the server's message. Statements before
// it stay done.
void run(QSqlDatabase db, const QString &script);

} // namespace script_runner
