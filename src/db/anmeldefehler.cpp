#include "anmeldefehler.h"

#include <QSqlError>

namespace anmeldefehler {
namespace {

// The client library's numbers (errmsg.h) and the server's (mysqld_error.h).
enum : int {
    accessDenied = 1045,
    unknownDatabase = 1049,
    dbAccessDenied = 1044,
    tooManyConnections = 1040,
    tooManyUserConnections = 1226,
    connectionError = 2002,
    hostError = 2003,
    unknownHost = 2005,
    serverGone = 2006,
    serverLost = 2013,
    tlsError = 2026,
    pluginCannotLoad = 2059,
    pluginNotAllowed = 5010,
};

bool own(const QString &server)
{
    const QString name = server.trimmed();
    return name.isEmpty() || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// "Der Server unter 192.168.1.5" / "dem Server unter …", for sentences.
QString derServer(const QString &server)
{
    return own(server) ? QStringLiteral("Der eigene Datenbankserver dieses Computers")
                       : QStringLiteral("Der Server unter %1").arg(server.trimmed());
}
QString demServer(const QString &server)
{
    return own(server) ? QStringLiteral("dem eigenen Datenbankserver dieses Computers")
                       : QStringLiteral("dem Server unter %1").arg(server.trimmed());
}

} // namespace

Befund einordnen(int code, const QString &error, const QString &server, const QString &schema, bool invited)
{
    const QString lower = error.toLower();
    const QString technical = error.trimmed().isEmpty() ? QString() : QStringLiteral(" (Fehler: %1)").arg(error.trimmed());
    if (code == tlsError && lower.contains(QLatin1String("does not support")))
        return {Art::KeineVerschluesselung,
                QStringLiteral("%1 bietet keine Verschlüsselung an. Ihr Passwort wurde darum nicht "
                               "gesendet: Unverschlüsselt könnte es jeder im Netzwerk mitlesen, und es ist wohl "
                               "nicht der Server, zu dem Sie eingeladen wurden. Fragen Sie die Person, die Sie "
                               "eingeladen hat, ob ihr Server läuft und geteilt ist.%2")
                    .arg(derServer(server), technical)};
    if (code == pluginNotAllowed ||
        (invited && code == pluginCannotLoad && lower.contains(QLatin1String("clear_password"))))
        return {Art::Klartext,
                QStringLiteral("%1 verlangt Ihr Passwort als Klartext. Das tut Gastwerk nie, darum "
                               "wurde es nicht gesendet. %2%3")
                    .arg(derServer(server),
                         invited ? QStringLiteral("Fragen Sie die Person, die Sie eingeladen hat, um eine neue "
                                                  "Einladung.")
                                 : QStringLiteral("Prüfen Sie, ob die Adresse des Servers stimmt, und fragen Sie, "
                                                  "wer ihn betreut."),
                         technical)};
    if (invited && (code == tlsError || lower.contains(QLatin1String("ssl")) || lower.contains(QLatin1String("tls")) ||
                    lower.contains(QLatin1String("certificate"))))
        return {Art::FremdesZertifikat,
                QStringLiteral("%1 weist sich nicht mit dem Zertifikat aus Ihrer Einladung aus. Es "
                               "ist nicht der Server, zu dem Sie eingeladen wurden, darum wurde keine Verbindung "
                               "aufgebaut. Fragen Sie die Person, die Sie eingeladen hat, ob sich die Adresse "
                               "geändert hat, und lassen Sie sich eine neue Einladung geben.%2")
                    .arg(derServer(server), technical)};
    if (code == connectionError || code == hostError || code == unknownHost || code == serverGone ||
        code == serverLost)
        return {Art::NichtErreichbar,
                QStringLiteral("%1 ist nicht erreichbar. Prüfen Sie, ob der Computer mit dem "
                               "Server eingeschaltet und im selben Netzwerk ist, ob der Server läuft und ob die "
                               "Adresse stimmt.%2")
                    .arg(derServer(server), technical)};
    if (code == dbAccessDenied && !schema.isEmpty())
        return {Art::DatenbankFehlt,
                QStringLiteral("Die Datenbank \u201e%1\u201c gibt es auf %2 nicht, oder Sie dürfen sie "
                               "nicht öffnen. Prüfen Sie den Namen der Datenbank.%3")
                    .arg(schema, demServer(server), technical)};
    if (code == unknownDatabase)
        return {Art::DatenbankFehlt, QStringLiteral("Die Datenbank \u201e%1\u201c gibt es auf %2 nicht. "
                                                    "Prüfen Sie den Namen der Datenbank.%3")
                                         .arg(schema, demServer(server), technical)};
    if (code == tooManyUserConnections)
        return {Art::ZuVieleVerbindungen,
                QStringLiteral("Ihr Konto hat auf %1 schon so viele Verbindungen offen, wie es darf (in anderen "
                               "Fenstern oder Programmen von Gastwerk, auch auf anderen Computern). Schließen Sie "
                               "eines davon und versuchen Sie es noch einmal.%2")
                    .arg(demServer(server), technical)};
    if (code == tooManyConnections)
        return {Art::ZuVieleVerbindungen,
                QStringLiteral("%1 hat gerade keine freie Verbindung mehr. Versuchen Sie es später noch einmal; "
                               "hilft das nicht, fragen Sie, wer den Server betreut.%2")
                    .arg(derServer(server), technical)};
    if (code == accessDenied)
        return {Art::PasswortFalsch, QStringLiteral("Benutzername oder Passwort ist falsch.")};
    if (code == 0 && error.trimmed().isEmpty())
        return {};
    return {Art::Anderer, QString()};
}

Befund einordnen(const QSqlError &error, const QString &server, const QString &schema, bool invited)
{
    if (error.type() == QSqlError::NoError)
        return {};
    return einordnen(error.nativeErrorCode().toInt(), error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                     server, schema, invited);
}

} // namespace anmeldefehler
