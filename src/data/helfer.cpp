#include "helfer.h"

#include "db/app_error.h"
#include "db/db_ini.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace helfer {
namespace {

QString quoted(const QString &identifier)
{
    QString text = identifier;
    return QLatin1Char('`') + text.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

QString account(const QString &user)
{
    return QStringLiteral("'%1'@'%'").arg(user);
}

// 24 characters of 62: about 143 bits, from the system's random source.
QString randomPassword()
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString password;
    for (int i = 0; i < 24; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

// What each level may do to the guests' tables. Reading is every level's;
// the hand-over to the seating program runs in_gastlist, which writes `gast`
// with its definer's rights, so LESEN may call it and nothing else.
QStringList grants(const QString &level, const QString &schema, const QString &user)
{
    const QString db = quoted(schema);
    const QString to = QStringLiteral(" TO ") + account(user);
    if (level == QLatin1String("ERWEITERT"))
        return {QStringLiteral("GRANT ALL PRIVILEGES ON ") + db + QStringLiteral(".*") + to};
    QStringList statements{QStringLiteral("GRANT SELECT, SHOW VIEW ON ") + db + QStringLiteral(".*") + to};
    if (level == QLatin1String("LESEN")) {
        statements << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") + db + QStringLiteral(".`in_gastlist`") + to;
        return statements;
    }
    // SCHREIBEN: guests with their numbers, gifts, categories and event
    // lists, and the places; not events, number kinds, salutations, categories
    // themselves or rights.
    statements << QStringLiteral("GRANT EXECUTE ON ") + db + QStringLiteral(".*") + to;
    for (const char *table : {"person", "telefon", "geschenk", "ordnung", "gast", "ort"})
        statements << QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ") + db + QLatin1Char('.') +
                          quoted(QLatin1String(table)) + to;
    return statements;
}

bool run(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    *error = query.lastError().text();
    return false;
}

} // namespace

QStringList levels()
{
    return {QStringLiteral("LESEN"), QStringLiteral("SCHREIBEN"), QStringLiteral("ERWEITERT")};
}

QString kontoname(const QString &person, QString *error)
{
    static const QList<std::pair<QChar, QString>> written{
        {QChar(0x00e4), QStringLiteral("ae")}, {QChar(0x00f6), QStringLiteral("oe")},
        {QChar(0x00fc), QStringLiteral("ue")}, {QChar(0x00c4), QStringLiteral("Ae")},
        {QChar(0x00d6), QStringLiteral("Oe")}, {QChar(0x00dc), QStringLiteral("Ue")},
        {QChar(0x00df), QStringLiteral("ss")}, {QChar(0x00e6), QStringLiteral("ae")},
        {QChar(0x00c6), QStringLiteral("Ae")}, {QChar(0x0153), QStringLiteral("oe")},
        {QChar(0x0152), QStringLiteral("Oe")}, {QChar(0x00f8), QStringLiteral("o")},
        {QChar(0x00d8), QStringLiteral("O")},  {QChar(0x0142), QStringLiteral("l")},
        {QChar(0x0141), QStringLiteral("L")},  {QChar(0x0111), QStringLiteral("d")},
        {QChar(0x0110), QStringLiteral("D")}};
    QString plain;
    for (const QChar c : person.trimmed()) {
        const auto it = std::find_if(written.begin(), written.end(), [c](const auto &w) { return w.first == c; });
        if (it != written.end()) {
            plain += it->second;
            continue;
        }
        // An accent goes, its letter stays: é is e.
        const QChar base = c.decompositionTag() == QChar::Canonical ? c.decomposition().at(0) : c;
        if ((base >= QLatin1Char('a') && base <= QLatin1Char('z')) || (base >= QLatin1Char('A') && base <= QLatin1Char('Z')) ||
            (base >= QLatin1Char('0') && base <= QLatin1Char('9')))
            plain += base;
        else if ((c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')) &&
                 !plain.isEmpty() && !plain.endsWith(QLatin1Char('_')))
            plain += QLatin1Char('_');
    }
    while (plain.endsWith(QLatin1Char('_')))
        plain.chop(1);
    if (!plain.isEmpty() && !plain.at(0).isLetter())
        plain.prepend(QLatin1String("h"));
    plain = plain.left(20);
    while (plain.endsWith(QLatin1Char('_')))
        plain.chop(1);
    if (plain.isEmpty()) {
        *error = QStringLiteral("Aus dem Namen \"%1\" lässt sich kein Konto machen: Er braucht mindestens einen "
                                "Buchstaben.")
                     .arg(person.trimmed());
        return {};
    }
    if (plain.compare(QLatin1String("root"), Qt::CaseInsensitive) == 0) {
        *error = QStringLiteral("Der Name root ist dem Verwalter vorbehalten.");
        return {};
    }
    return plain;
}

QString einladungsdatei(const QString &file)
{
    if (file.isEmpty() || file.endsWith(QLatin1String(".gastwerk"), Qt::CaseInsensitive))
        return file;
    return file + QStringLiteral(".gastwerk");
}

QString pruefen(QSqlDatabase db, const QString &person, QString *error)
{
    const QString name = kontoname(person, error);
    if (name.isEmpty())
        return {};
    QSqlQuery exists(db);
    exists.prepare(QStringLiteral("SELECT count(*) FROM mysql.user WHERE User = ?"));
    exists.addBindValue(name);
    if (!exists.exec() || !exists.next()) {
        *error = exists.lastError().text();
        return {};
    }
    if (exists.value(0).toInt() > 0) {
        *error = name == person.trimmed()
                     ? QStringLiteral("Es gibt schon ein Konto %1. Wählen Sie einen anderen Namen oder entfernen Sie "
                                      "den Helfer zuerst.")
                           .arg(name)
                     : QStringLiteral("Es gibt schon ein Konto %1 (für \"%2\"). Wählen Sie einen anderen Namen oder "
                                      "entfernen Sie den Helfer zuerst.")
                           .arg(name, person.trimmed());
        return {};
    }
    return name;
}

bool einladen(QSqlDatabase db, const QString &schema, const QString &user, const QString &level, Invitation *out,
              QString *error)
{
    if (!levels().contains(level)) {
        *error = QStringLiteral("Das Recht \"%1\" gibt es nicht: LESEN, SCHREIBEN oder ERWEITERT.").arg(level);
        return false;
    }
    const QString name = pruefen(db, user, error);
    if (name.isEmpty())
        return false;
    Invitation invitation;
    invitation.user = name;
    invitation.pwd = randomPassword();
    invitation.name = schema;
    invitation.recht = level;
    QString failure;
    bool ok =
        run(db, QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2' REQUIRE SSL").arg(account(name), invitation.pwd),
            &failure);
    for (const QString &statement : grants(level, schema, name))
        ok = ok && run(db, statement, &failure);
    // SCHREIBEN changes the seating plan too. A grant needs its table, so
    // only the seating tables that exist by now can be named.
    if (ok && level == QLatin1String("SCHREIBEN")) {
        QSqlQuery sitzplan(db);
        sitzplan.prepare(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = ? "
                                        "AND table_name IN ('sp_plan', 'sp_tisch', 'sp_gast', 'sp_wunsch')"));
        sitzplan.addBindValue(schema);
        ok = sitzplan.exec();
        if (!ok)
            failure = sitzplan.lastError().text();
        QStringList tabellen;
        while (ok && sitzplan.next())
            tabellen << sitzplan.value(0).toString();
        for (const QString &tabelle : tabellen)
            ok = ok && run(db,
                           QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ") + quoted(schema) + QLatin1Char('.') +
                               quoted(tabelle) + QStringLiteral(" TO ") + account(name),
                           &failure);
    }
    if (ok) {
        QSqlQuery row(db);
        row.prepare(QStringLiteral("INSERT INTO %1.rolle (name, recht) VALUES (?, ?)").arg(quoted(schema)));
        row.addBindValue(name.toUpper());
        row.addBindValue(level);
        ok = row.exec();
        if (!ok)
            failure = row.lastError().text();
    }
    if (!ok) {
        // An account half made would be a door nobody knows of.
        QString ignored;
        run(db, QStringLiteral("DROP USER IF EXISTS ") + account(name), &ignored);
        *error = QStringLiteral("Der Helfer %1 kann nicht angelegt werden: %2").arg(name, failure);
        return false;
    }
    *out = invitation;
    return true;
}

QList<Helper> liste(QSqlDatabase db, const QString &schema, QString *error)
{
    QList<Helper> helpers;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT u.User, (SELECT r.recht FROM %1.rolle r WHERE r.name = UPPER(u.User) "
                                   "LIMIT 1) FROM mysql.user u WHERE u.Host = '%' AND u.ssl_type = 'ANY' "
                                   "ORDER BY u.User")
                        .arg(quoted(schema)))) {
        *error = query.lastError().text();
        return helpers;
    }
    while (query.next()) {
        const QString recht = query.value(1).toString().trimmed();
        helpers << Helper{query.value(0).toString(), recht.isEmpty() ? QStringLiteral("LESEN") : recht};
    }
    return helpers;
}

bool entfernen(QSqlDatabase db, const QString &schema, const QString &user, QString *error)
{
    QString failure;
    const QList<Helper> helpers = liste(db, schema, &failure);
    if (!failure.isEmpty()) {
        *error = failure;
        return false;
    }
    const bool known = std::any_of(helpers.begin(), helpers.end(), [&](const Helper &h) { return h.user == user; });
    if (!known) {
        *error = QStringLiteral("Es gibt keinen Helfer %1.").arg(user);
        return false;
    }
    // The account first: once it is gone nobody uses the row.
    if (!run(db, QStringLiteral("DROP USER ") + account(user), &failure)) {
        *error = QStringLiteral("Der Helfer %1 kann nicht entfernt werden: %2").arg(user, failure);
        return false;
    }
    QSqlQuery row(db);
    row.prepare(QStringLiteral("DELETE FROM %1.rolle WHERE name = ?").arg(quoted(schema)));
    row.addBindValue(user.toUpper());
    if (!row.exec()) {
        *error = QStringLiteral("Das Konto von %1 ist entfernt, sein Recht in der Tabelle rolle nicht: %2")
                     .arg(user, row.lastError().text());
        return false;
    }
    return true;
}

Verwalter::Verwalter(const QString &folder)
{
    static int counter = 0;
    m_name = QStringLiteral("gastwerk-verwalter-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(QStringLiteral("root"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + private_server::Place{folder}.socket());
    if (!db.open())
        m_error = QStringLiteral("Der eigene Datenbankserver antwortet nicht (%1). Starten Sie ihn mit "
                                 "\"gastwerk-cli server start\".")
                      .arg(db.lastError().text());
}

Verwalter::~Verwalter()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase Verwalter::db() const
{
    return QSqlDatabase::database(m_name, false);
}

bool einladenInDatei(const QString &folder, const QString &schema, const QString &user, const QString &level,
                     const QString &file, Invitation *out, QString *error)
{
    const std::optional<sharing::Address> shared = sharing::current(folder);
    // Shared but stopped (after a reboot): started as the program would.
    if (shared && !private_server::isRunning(folder)) {
        private_server::Options options;
        options.folder = folder;
        const private_server::Outcome started = private_server::start(options);
        if (!started.ok()) {
            *error = started.message;
            return false;
        }
    }
    if (!shared || !private_server::isRunning(folder)) {
        *error = QStringLiteral("Die Datenbank ist nicht geteilt. Schalten Sie zuerst \"Teilen\" ein "
                                "(gastwerk-cli teilen ein).");
        return false;
    }
    const QByteArray ca = sharing::caCertificate(folder);
    if (ca.isEmpty()) {
        *error = QStringLiteral("Das Zertifikat des Servers fehlt in %1. Schalten Sie Teilen aus und wieder ein.")
                     .arg(folder);
        return false;
    }
    Verwalter verwalter(folder);
    if (!verwalter.ok()) {
        *error = verwalter.error();
        return false;
    }
    Invitation invitation;
    if (!einladen(verwalter.db(), schema, user, level, &invitation, error))
        return false;
    invitation.server = shared->address;
    invitation.port = shared->port;
    invitation.ca = ca;
    if (!schreiben(file, invitation, error)) {
        QString ignored;
        entfernen(verwalter.db(), schema, invitation.user, &ignored);
        return false;
    }
    *out = invitation;
    return true;
}

bool schreiben(const QString &file, const Invitation &invitation, QString *error)
{
    QSaveFile out(file);
    // The password is in it: the owner only, before a byte is written.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        *error = QStringLiteral("Die Einladung %1 kann nicht geschrieben werden: %2").arg(file, out.errorString());
        return false;
    }
    QByteArray text = QStringLiteral("; Gastwerk-Einladung: mit \"Einladung öffnen…\" im Verbindungsdialog öffnen.\n"
                                     "; Enthält ein Passwort: nur der eingeladenen Person geben.\n"
                                     "[Einladung]\nserver=%1\nport=%2\nname=%3\nuser=%4\npwd=%5\nrecht=%6\n"
                                     "[Zertifikat]\n")
                          .arg(invitation.server)
                          .arg(invitation.port)
                          .arg(invitation.name, invitation.user, invitation.pwd, invitation.recht)
                          .toUtf8();
    text += invitation.ca;
    if (out.write(text) != text.size() || !out.commit()) {
        *error = QStringLiteral("Die Einladung %1 kann nicht geschrieben werden: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

bool lesen(const QString &file, Invitation *invitation, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Die Einladung %1 kann nicht gelesen werden: %2").arg(file, in.errorString());
        return false;
    }
    Invitation read;
    QString section;
    for (const QByteArray &raw : in.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (section == QLatin1String("Zertifikat")) {
            if (!line.isEmpty())
                read.ca += line.toUtf8() + '\n';
            continue;
        }
        if (line.startsWith(QLatin1Char(';')) || line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (section != QLatin1String("Einladung") || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("server"))
            read.server = value;
        else if (key == QLatin1String("port"))
            read.port = value.toInt();
        else if (key == QLatin1String("name"))
            read.name = value;
        else if (key == QLatin1String("user"))
            read.user = value;
        else if (key == QLatin1String("pwd"))
            read.pwd = value;
        else if (key == QLatin1String("recht"))
            read.recht = value;
    }
    // A server is a name or an address; other signs would be read by the
    // client library as options of the connection.
    static const QRegularExpression serverName(QStringLiteral("^[A-Za-z0-9.:_%-]+$"));
    if (!serverName.match(read.server).hasMatch() || read.port <= 0 || read.port > 65535 || read.name.isEmpty() ||
        read.user.isEmpty() ||
        !read.ca.contains("BEGIN CERTIFICATE")) {
        *error = QStringLiteral("%1 ist keine vollständige Gastwerk-Einladung. Bitten Sie um eine neue.").arg(file);
        return false;
    }
    *invitation = read;
    return true;
}

bool annehmen(const Invitation &invitation, const QString &dbIniFile, DbSettings *settings, QString *error)
{
    const QString folder = QFileInfo(dbIniFile).absolutePath();
    const QString caFile = folder + QStringLiteral("/DB-ca.pem");
    QDir().mkpath(folder);
    QSaveFile ca(caFile);
    if (!ca.open(QIODevice::WriteOnly) || ca.write(invitation.ca) != invitation.ca.size() || !ca.commit()) {
        *error = QStringLiteral("Das Zertifikat kann nicht in %1 gespeichert werden: %2").arg(caFile, ca.errorString());
        return false;
    }
    DbSettings accepted;
    accepted.user = invitation.user;
    accepted.pwd = invitation.pwd;
    accepted.name = invitation.name;
    accepted.server = invitation.server;
    accepted.port = invitation.port;
    accepted.ca = caFile;
    try {
        db_ini::write(dbIniFile, accepted);
    } catch (const AppError &e) {
        *error = QStringLiteral("Die Verbindung kann nicht in %1 gespeichert werden: %2").arg(dbIniFile, e.message());
        return false;
    }
    sharing::rememberServer(accepted.server, accepted.port, accepted.ca);
    *settings = accepted;
    return true;
}

QString eingeladenZu(const QString &dbIniFile)
{
    DbSettings settings;
    QString ignored;
    if (db_ini::read(dbIniFile, settings, &ignored) != db_ini::Lesen::Gelesen || settings.ca.isEmpty())
        return {};
    return settings.server;
}

QString nurFuerDenGastgeber(const QString &server)
{
    return QStringLiteral("Dieser Computer ist als Helfer mit der Datenbank auf %1 verbunden und teilt selbst "
                          "nichts. Teilen, Helfer einladen, auflisten und entfernen kann nur die Person, die Sie "
                          "eingeladen hat, an ihrem Computer. Nichts geändert.")
        .arg(server);
}

} // namespace helfer
