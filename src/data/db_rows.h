#pragma once

// Stepping through the rows of an opened query the way the lookup and detail
// reads of db_pipe do. Internal to src/data.

#include "db/app_error.h"
#include "db/sql_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace db_rows {

// Steps to the next row; false at the end. A failure while the server
// delivers rows is a database error like a failing statement.
inline bool next(QSqlQuery &query)
{
    if (query.next())
        return true;
    if (query.lastError().isValid())
        throw DbError(sql_util::errorText(query.lastError()));
    return false;
}

// Reads the current row before it tests for the end: an empty result still
// makes one entry, through onEmpty. The record card relies on that (one
// empty number row, one empty gift row). Returns the number of entries made.
template <typename Row, typename Empty>
int each(QSqlQuery &query, Row &&perRow, Empty &&onEmpty)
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
