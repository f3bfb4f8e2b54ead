#pragma once

// Binding texts and stepping through the rows of an opened query the way the
// guest data methods of db_pipe do. Internal to src/data.

#include "db/app_error.h"
#include "db/sql_util.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace db_rows {

// A text parameter. An empty text is written as empty text: a null QString
// would be bound as NULL, which a NOT NULL column such as geschenk.was refuses.
inline QVariant textParam(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Steps to the next row; false at the end. A failure while the server
// delivers rows is a database error like a failing statement.
inline bool next(QSqlQuery &query)
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        throw sql_util::dbError(query.lastError());
    return false;
}

// Reads the current row before it tests for the end: an empty result still
// makes one entry, through onEmpty. The record card relies on that (one
// empty number row, one empty gift row). Returns the number of entries made.
template <typename Row, typename Empty> int each(QSqlQuery &query, Row &&perRow, Empty &&onEmpty)
{
    if (!next(query)) {
        onEmpty();
        return 1;
    }
    int count = 0;
    do {
        perRow();
        ++count;
    } while (next(query));
    return count;
}

} // namespace db_rows
