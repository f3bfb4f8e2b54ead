#include "sql_util.h"

#include "main_dm.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QStringList>

namespace sql_util {

QString deutsch(int code, const QString &serverText)
{
    // The first name the server quotes, such as 'feierbuch.person' or 'root'@'localhost'.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString name = quoted.match(serverText).captured(1);
    switch (code) {
    case 2002:
    case 2003:
        return QStringLiteral("Der Datenbankserver ist nicht erreichbar: er läuft nicht, oder die Adresse in der "
                              "Verbindung stimmt nicht");
    case 2005:
        return QStringLiteral("Den Datenbankserver %1 gibt es unter diesem Namen nicht").arg(name);
    case 2006:
    case 2013:
    case 2055:
    case 4031:
        return QStringLiteral("Die Verbindung zum Datenbankserver ist abgebrochen");
    case 1927:
        return QStringLiteral("Die Verbindung zum Datenbankserver wurde beendet");
    case 1053:
        return QStringLiteral("Der Datenbankserver wird gerade beendet");
    case ausserhalbDesClusters:
        return QStringLiteral("Der Datenbankserver ist vom Cluster getrennt und nimmt keine Aufträge an; die "
                              "Verbindung wird beim nächsten Schritt neu aufgebaut");
    case 2026:
        return QStringLiteral("Die verschlüsselte Verbindung zum Datenbankserver kommt nicht zustande");
    case 1045:
        return QStringLiteral("Der Server hat die Anmeldung abgelehnt");
    case 1044:
        return QStringLiteral("Der Benutzer darf diese Datenbank nicht benutzen");
    case 1049:
        return QStringLiteral("Die Datenbank %1 gibt es auf dem Server nicht").arg(name);
    case 1142:
    case 1143:
    case 1227:
    case 1370:
        return QStringLiteral("Dem Benutzer fehlt auf dem Datenbankserver das Recht dazu");
    case 1102:
        return QStringLiteral("Der Name %1 ist als Name einer Datenbank nicht erlaubt (zu lang oder mit Zeichen, die "
                              "der Server nicht annimmt)")
            .arg(name);
    case 1146:
        return QStringLiteral("Die Tabelle %1 fehlt in der Datenbank")
            .arg(name.mid(name.lastIndexOf(QLatin1Char('.')) + 1));
    case 1356:
        return QStringLiteral("Eine Sicht der Datenbank verweist auf Tabellen oder Spalten, die fehlen");
    case 1054:
        return QStringLiteral("Die Spalte %1 fehlt in der Datenbank")
            .arg(name.mid(name.lastIndexOf(QLatin1Char('.')) + 1));
    case 1305:
        return QStringLiteral("Eine Prozedur oder Funktion fehlt in der Datenbank");
    case 1205:
        return QStringLiteral(
            "Die Daten werden gerade an anderer Stelle bearbeitet; das Warten darauf dauerte zu lange");
    case 1213:
        return QStringLiteral("Die Daten wurden gleichzeitig an anderer Stelle bearbeitet");
    case 1062:
        return QStringLiteral("Den Eintrag %1 gibt es schon").arg(name);
    case 1451:
        return QStringLiteral("Der Eintrag wird noch verwendet");
    case 1452:
        return QStringLiteral("Ein gewählter Eintrag ist nicht (mehr) in der Datenbank vorhanden");
    case 1406:
        return QStringLiteral("Der Text für das Feld %1 ist zu lang").arg(name);
    case 1264:
        return QStringLiteral("Der Wert für das Feld %1 liegt ausserhalb des erlaubten Bereichs").arg(name);
    case 1048:
        return QStringLiteral("Das Feld %1 braucht einen Wert").arg(name);
    case 1242:
        return QStringLiteral("Ein Name passt auf mehr als einen Eintrag");
    case 1959:
        return QStringLiteral("Die Rolle gibt es auf dem Server nicht");
    case 1366:
    case 1292:
        return QStringLiteral("Ein Wert hat nicht die Form, die sein Feld verlangt");
    case 1021:
    case 1114:
        return QStringLiteral("Der Datenbankserver hat keinen Platz mehr (Festplatte oder Tabelle voll)");
    case 1290:
    case 1836:
        return QStringLiteral("Der Datenbankserver nimmt gerade keine Änderungen an");
    case 1040:
    case 1203:
    case 1226:
        return QStringLiteral("Der Datenbankserver nimmt gerade keine weiteren Verbindungen an");
    case 1317:
    case 1969:
        return QStringLiteral("Der Auftrag an den Datenbankserver wurde abgebrochen");
    case 1064:
        return QStringLiteral("Der Datenbankserver versteht einen Auftrag des Programms nicht");
    case 1644:
        // A refusal of the database's own rules (a trigger): its text is
        // written by whoever made the rule.
        return QStringLiteral("Der Datenbankserver hat den Auftrag abgelehnt: %1").arg(serverText.trimmed());
    default:
        break;
    }
    return code > 0 ? QStringLiteral("Der Datenbankserver meldet einen Fehler (Nummer %1)").arg(code)
                    : QStringLiteral("Der Datenbankserver meldet einen Fehler");
}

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
    const QString code = error.nativeErrorCode();
    return !code.isEmpty() && connectionLost(code.toInt());
}

bool connectionLost(int code)
{
    return code == 2006 || code == 2013 || code == 2055 || code == 1927 || code == 1053 ||
           code == ausserhalbDesClusters;
}

DbError dbError(const QSqlError &error)
{
    if (dm_main && connectionLost(error))
        dm_main->set_connection_lost();
    const int code = error.nativeErrorCode().toInt();
    const QString text = errorText(error);
    return DbError(deutsch(code, text), code, false, text);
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

bool getrennt(const QSqlDatabase &db)
{
    return db.isOpen() && verlassen(db);
}

namespace {
// The entry of the list each connection (by its name) went to when it was
// last opened: the connection's own settings keep the whole list.
QMutex eintraegeSperre;
QHash<QString, QString> eintraege;

void merken(const QSqlDatabase &db, const QString &eintrag)
{
    const QMutexLocker sperre(&eintraegeSperre);
    if (eintrag.isEmpty())
        eintraege.remove(db.connectionName());
    else
        eintraege.insert(db.connectionName(), eintrag);
}
} // namespace

QString server(const QSqlDatabase &db)
{
    const QMutexLocker sperre(&eintraegeSperre);
    return eintraege.value(db.connectionName());
}

bool oeffnen(QSqlDatabase &db)
{
    merken(db, QString());
    const QString gegeben = db.hostName();
    // A server over the network comes as "host=NAMES;options" (the options
    // keep the password from going out in clear text): each entry keeps them.
    const bool alsText = gegeben.startsWith(QLatin1String("host="));
    const QString liste = alsText ? gegeben.mid(5).section(QLatin1Char(';'), 0, 0) : gegeben;
    const QString optionen = alsText ? gegeben.mid(5 + liste.size()) : QString();
    // An entry's own port follows its name; an IPv6 address has colons of
    // its own and takes the connection's port.
    static const QRegularExpression mitPort(QStringLiteral("^([^:]+):(\\d+)$"));
    if (!liste.contains(QLatin1Char(',')) && !mitPort.match(liste.trimmed()).hasMatch())
        return db.open();
    const int port = db.port();
    // A server that takes the connection and then says nothing would hold
    // the session there for good, and the next server would never be tried.
    const QString optionenGegeben = db.connectOptions();
    if (liste.contains(QLatin1Char(',')) && !optionenGegeben.contains(QLatin1String("MYSQL_OPT_CONNECT_TIMEOUT")))
        db.setConnectOptions(optionenGegeben.isEmpty()
                                 ? QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(antwortFrist)
                                 : optionenGegeben + QStringLiteral(";MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(antwortFrist));
    bool offen = false;
    for (const QString &eintrag : liste.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = mitPort.match(eintrag.trimmed());
        const QString host = m.hasMatch() ? m.captured(1) : eintrag.trimmed();
        db.setHostName(alsText ? QLatin1String("host=") + host + optionen : host);
        db.setPort(m.hasMatch() ? m.captured(2).toInt() : port);
        if (db.open()) {
            if (!verlassen(db)) {
                offen = true;
                merken(db, eintrag.trimmed());
                break;
            }
            db.close();
        }
    }
    // The settings stay as given: the next opening tries the list again.
    db.setHostName(gegeben);
    db.setPort(port);
    // A single "host:port" is no list to the client library, which would
    // look for a machine of that name: its own attempt's error stands.
    if (liste.contains(QLatin1Char(',')))
        offen = offen || db.open();
    db.setConnectOptions(optionenGegeben);
    return offen;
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
    return DbError(plain.message(), plain.code(), outcomeUnknown(error), plain.details());
}

std::function<void(const QSqlDatabase &)> beforeCommit;

} // namespace sql_util
