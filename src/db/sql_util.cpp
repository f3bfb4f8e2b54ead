#include "sql_util.h"

#include "main_dm.h"

#include <QSqlError>
#include <QStringList>

namespace sql_util {

QString errorText(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

bool connectionLost(const QSqlError &error)
{
    // 2006 server gone away, 2013 and 2055 lost during a query, 1927 the
    // connection killed, 1053 the server shutting down under the statement.
    static const QStringList codes{QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                   QStringLiteral("1927"), QStringLiteral("1053")};
    return codes.contains(error.nativeErrorCode());
}

DbError dbError(const QSqlError &error)
{
    if (dm_main && connectionLost(error))
        dm_main->set_connection_lost();
    return DbError(errorText(error), error.nativeErrorCode().toInt());
}

bool outcomeUnknown(const QSqlError &error)
{
    // 2006 and 1927 come before the statement reached the server (gone
    // away, killed while idle): nothing was done. The others break off an
    // answer the server may have been sending after doing it.
    static const QStringList lostAfterSending{QStringLiteral("2013"), QStringLiteral("2055"), QStringLiteral("1053")};
    return lostAfterSending.contains(error.nativeErrorCode());
}

DbError commitError(const QSqlError &error)
{
    const DbError plain = dbError(error);
    return DbError(plain.message(), plain.code(), outcomeUnknown(error));
}

std::function<void(const QSqlDatabase &)> beforeCommit;

} // namespace sql_util
