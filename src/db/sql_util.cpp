#include "sql_util.h"

#include "main_dm.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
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
    // connection killed, 1053 the server shutting down under the statement,
    // 1047 a server of a cluster that has left it (up, but of no use until it
    // joins again: as good as lost).
    static const QStringList codes{QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
                                   QStringLiteral("1927"), QStringLiteral("1053"), QStringLiteral("1047")};
    return codes.contains(error.nativeErrorCode());
}

DbError dbError(const QSqlError &error)
{
    if (dm_main && connectionLost(error))
        dm_main->set_connection_lost();
    const int code = error.nativeErrorCode().toInt();
    if (code == ausserhalbDesClusters)
        return DbError(QStringLiteral("Der Datenbankserver ist vom Cluster getrennt und nimmt keine Aufträge an (%1). "
                                      "Die Verbindung wird beim nächsten Schritt neu aufgebaut.")
                           .arg(errorText(error)),
                       code);
    return DbError(errorText(error), code);
}

namespace {

// Whether the server of the open connection is a node that left its
// cluster. Asked with SHOW, which does not wait for the cluster as a
// SELECT would; a single server reports itself not ready as well, so
// wsrep_on tells it apart.
bool verlassen(const QSqlDatabase &db)
{
    const auto wert = [&db](const QString &sql) {
        QSqlQuery query(db);
        return query.exec(sql) && query.next() ? query.value(1).toString() : QString();
    };
    return wert(QStringLiteral("show variables like 'wsrep_on'")) == QLatin1String("ON") &&
           wert(QStringLiteral("show status like 'wsrep_ready'")) == QLatin1String("OFF");
}

} // namespace

bool oeffnen(QSqlDatabase &db)
{
    const QString liste = db.hostName();
    if (!liste.contains(QLatin1Char(',')))
        return db.open();
    const int port = db.port();
    static const QRegularExpression mitPort(QStringLiteral("^(.+):(\\d+)$"));
    bool offen = false;
    for (const QString &eintrag : liste.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = mitPort.match(eintrag.trimmed());
        db.setHostName(m.hasMatch() ? m.captured(1) : eintrag.trimmed());
        db.setPort(m.hasMatch() ? m.captured(2).toInt() : port);
        if (db.open()) {
            if (!verlassen(db)) {
                offen = true;
                break;
            }
            db.close();
        }
    }
    // The settings stay as given: the next opening tries the list again.
    db.setHostName(liste);
    db.setPort(port);
    return offen || db.open();
}

QSqlError imCluster(const QSqlError &error, const QSqlDatabase &db)
{
    if (error.nativeErrorCode() != QLatin1String("1205") || !db.isOpen())
        return error;
    const bool left = verlassen(db);
    if (left)
        return QSqlError(error.driverText(), QStringLiteral("WSREP has not yet prepared node for application use"),
                         error.type(), QString::number(ausserhalbDesClusters));
    return error;
}

void sitzungEinrichten(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("select @@wsrep_on")) && query.next() && query.value(0).toInt() == 1)
        query.exec(QStringLiteral("set session wsrep_sync_wait = 1"));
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
