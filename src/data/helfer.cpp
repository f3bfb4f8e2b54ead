#include "helfer.h"

#include "admin/user_sql.h"
#include "db/anmeldefehler.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "data/stamm_regeln.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <algorithm>

namespace helfer {
namespace {

QString quoted(const QString &identifier)
{
    QString text = identifier;
    return QLatin1Char('`') + text.replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// A database name as a grant on the whole database takes it: '_' and '%'
// would stand for any letters there and name other databases too (a grant on
// gast_a would open gastXa).
QString alsDatenbank(const QString &schema)
{
    QString escaped;
    for (qsizetype i = 0; i < schema.size(); ++i) {
        const QChar c = schema.at(i);
        if (c == QLatin1Char('\\') && i + 1 < schema.size()) {
            escaped += c;
            escaped += schema.at(++i);
            continue;
        }
        if (c == QLatin1Char('_') || c == QLatin1Char('%'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString account(const QString &user)
{
    return QStringLiteral("'%1'@'%'").arg(user);
}

// Connections one helper may hold at once: the program, the seating program,
// gastwerk-cli and a backup, with room to spare. Without a limit one helper
// could take every connection of the server (151), and the owner's second
// program and every other helper would be turned away.
constexpr int verbindungenJeHelfer = 20;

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
// No level may make code that other sessions run (routines, triggers,
// events, views) or drop anything (DROP also drops views and the whole
// database), nor pass a right on: the owner's own sessions call the
// program's procedures and read its views, with all rights of the server.
// The seating program's tables, which it makes and changes itself.
const char *const sitzplanTabellen[] = {"sp_plan", "sp_tisch", "sp_gast", "sp_wunsch"};

QStringList grants(const QString &level, const QString &schema, const QString &user)
{
    const QString db = quoted(alsDatenbank(schema));
    const QString to = QStringLiteral(" TO ") + account(user);
    if (level == QLatin1String("ERWEITERT")) {
        // Everything on the guests' tables, the master data and the rights;
        // CREATE for the seating program's tables, which its first start
        // makes, and ALTER on those only: the other tables keep their keys
        // (the names of the master data are unique by them).
        QStringList statements{QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, REFERENCES, "
                                              "CREATE TEMPORARY TABLES, LOCK TABLES, EXECUTE, SHOW VIEW, "
                                              "DELETE HISTORY ON ") +
                               db + QStringLiteral(".*") + to};
        for (const char *table : sitzplanTabellen)
            statements << QStringLiteral("GRANT CREATE, ALTER, INDEX ON ") + quoted(schema) + QLatin1Char('.') +
                              quoted(QLatin1String(table)) + to;
        return statements;
    }
    QStringList statements{QStringLiteral("GRANT SELECT, SHOW VIEW ON ") + db + QStringLiteral(".*") + to};
    if (level != QLatin1String("SCHREIBEN")) {
        statements << QStringLiteral("GRANT EXECUTE ON PROCEDURE ") + quoted(schema) + QStringLiteral(".`in_gastlist`") + to;
        return statements;
    }
    // SCHREIBEN: guests with their numbers, gifts, categories and event
    // lists, and the places; not events, number kinds, salutations, categories
    // themselves or rights.
    statements << QStringLiteral("GRANT EXECUTE ON ") + db + QStringLiteral(".*") + to;
    for (const char *table : {"person", "telefon", "geschenk", "ordnung", "gast", "ort"})
        statements << QStringLiteral("GRANT INSERT, UPDATE, DELETE ON ") + quoted(schema) + QLatin1Char('.') +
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

// Every session of account user ends; the statement it runs is rolled back.
// Called once the account is gone or its rights changed: a session keeps
// the rights on a database that it had when it chose it.
bool sessionsBeenden(QSqlDatabase &db, const QString &user, QString *error)
{
    QSqlQuery sessions(db);
    sessions.prepare(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = ?"));
    sessions.addBindValue(user);
    if (!sessions.exec()) {
        *error = sessions.lastError().text();
        return false;
    }
    QList<qlonglong> ids;
    while (sessions.next())
        ids << sessions.value(0).toLongLong();
    for (const qlonglong id : ids) {
        QSqlQuery kill(db);
        // 1094: it ended on its own meanwhile.
        if (!kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id)) && kill.lastError().nativeErrorCode() != "1094") {
            *error = kill.lastError().text();
            return false;
        }
    }
    return true;
}

// The rows of query, each as its columns' texts; false with the server's
// text in *error.
bool rows(QSqlDatabase &db, const QString &sql, int columns, QList<QStringList> *out, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << query.value(c).toString();
        *out << row;
    }
    return true;
}

// The program's procedures and views as the layout script makes them, for
// one database: "CREATE OR REPLACE ..." with the name qualified; empty for
// any other name.
QString programmObjekt(const QString &script, const QString &kind, const QString &schema, const QString &name)
{
    const QString head = QStringLiteral("CREATE %1 `%2`").arg(kind, name);
    const qsizetype start = script.indexOf(head);
    if (start < 0)
        return {};
    const bool procedure = kind == QLatin1String("PROCEDURE");
    const qsizetype end = script.indexOf(procedure ? QStringLiteral("END ;;") : QStringLiteral(";\n"), start);
    if (end < 0)
        return {};
    const QString body = script.mid(start + head.size(), end + (procedure ? 3 : 0) - start - head.size());
    // Made by the owner and run with the owner's rights, as in a new database.
    return QStringLiteral("CREATE OR REPLACE %1 %2.%3%4")
        .arg(procedure ? kind : QStringLiteral("SQL SECURITY DEFINER VIEW"), quoted(schema), quoted(name), body);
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
        run(db, QStringLiteral("CREATE USER %1 IDENTIFIED BY '%2' REQUIRE SSL WITH MAX_USER_CONNECTIONS %3")
                    .arg(account(name), invitation.pwd)
                    .arg(verbindungenJeHelfer),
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

bool absichern(QSqlDatabase db, QString *error, Absicherung *done)
{
    Absicherung result;
    QString failure;
    auto failed = [&](const QString &what) {
        *error = QStringLiteral("Die Rechte der Helfer können nicht geprüft werden (%1): %2").arg(what, failure);
        return false;
    };
    QList<QStringList> accounts;
    if (!rows(db, QStringLiteral("SELECT User, ssl_type FROM mysql.user WHERE Host = '%'"), 2, &accounts, &failure)) {
        // An account that may not read the server's accounts has invited
        // nobody: nothing here is its to mend.
        QSqlQuery probe(db);
        const QString code = probe.exec(QStringLiteral("SELECT 1 FROM mysql.user LIMIT 0"))
                                 ? QString()
                                 : probe.lastError().nativeErrorCode();
        if (code == QLatin1String("1142") || code == QLatin1String("1044")) {
            if (done)
                *done = result;
            return true;
        }
        return failed(QStringLiteral("Konten"));
    }
    // Helpers: for everywhere, over TLS only. Other accounts for everywhere
    // are the administrator's own choice.
    QSet<QString> helpers, others;
    for (const QStringList &row : accounts)
        (row.at(1) == QLatin1String("ANY") ? helpers : others) << row.at(0);
    // Names read from the server are quoted as identifiers: whatever they hold.
    auto konto = [](const QString &user) { return user_sql::account(user, user_sql::defaultHost); };
    QSet<QString> changed;
    auto revoke = [&](const QString &user, const QString &sql) {
        if (!helpers.contains(user))
            return true;
        if (!run(db, sql, &failure))
            return false;
        changed << user;
        return true;
    };

    // Rights on the whole server: no level has any.
    QList<QStringList> global;
    if (!rows(db, QStringLiteral("SELECT User FROM mysql.global_priv WHERE Host = '%' AND "
                                 "JSON_VALUE(Priv, '$.access') <> '0'"),
              1, &global, &failure))
        return failed(QStringLiteral("Server"));
    for (const QStringList &row : global)
        if (!revoke(row.at(0), QStringLiteral("REVOKE ALL PRIVILEGES ON *.* FROM ") + konto(row.at(0))) ||
            !revoke(row.at(0), QStringLiteral("REVOKE GRANT OPTION ON *.* FROM ") + konto(row.at(0))))
            return failed(QStringLiteral("Server"));
    // Helpers invited before the limit of connections: the limit, and their
    // sessions end (they may hold all the server has).
    QList<QStringList> unlimited;
    if (!rows(db, QStringLiteral("SELECT User FROM mysql.user WHERE Host = '%' AND (max_user_connections = 0 OR "
                                 "max_user_connections > %1)")
                      .arg(verbindungenJeHelfer),
              1, &unlimited, &failure))
        return failed(QStringLiteral("Verbindungen"));
    for (const QStringList &row : unlimited)
        if (!revoke(row.at(0), QStringLiteral("ALTER USER %1 WITH MAX_USER_CONNECTIONS %2")
                                   .arg(konto(row.at(0)))
                                   .arg(verbindungenJeHelfer)))
            return failed(QStringLiteral("Verbindungen"));
    // Rights on a database given with its name as a pattern (before '_'
    // was written as such): from now on on that database only.
    QList<QStringList> patterns;
    if (!rows(db, QStringLiteral("SELECT User, Db FROM mysql.db WHERE Host = '%'"), 2, &patterns, &failure))
        return failed(QStringLiteral("Datenbanken"));
    bool flush = false;
    for (const QStringList &row : patterns) {
        const QString exact = alsDatenbank(row.at(1));
        if (exact == row.at(1) || !helpers.contains(row.at(0)))
            continue;
        for (const QString &sql : {QStringLiteral("UPDATE IGNORE mysql.db SET Db = ? WHERE Host = '%' AND User = ? "
                                                  "AND Db = ?"),
                                   QStringLiteral("DELETE FROM mysql.db WHERE Host = '%' AND User = ? AND Db = ?")}) {
            QSqlQuery query(db);
            query.prepare(sql);
            if (sql.startsWith(QLatin1String("UPDATE")))
                query.addBindValue(exact);
            query.addBindValue(row.at(0));
            query.addBindValue(row.at(1));
            if (!query.exec()) {
                failure = query.lastError().text();
                return failed(QStringLiteral("Datenbanken"));
            }
        }
        changed << row.at(0);
        flush = true;
    }
    if (flush && !run(db, QStringLiteral("FLUSH PRIVILEGES"), &failure))
        return failed(QStringLiteral("Datenbanken"));
    // On a database, a table or a routine: what makes or changes code, drops
    // or grants.
    QList<QStringList> databases;
    if (!rows(db, QStringLiteral("SELECT User, Db FROM mysql.db WHERE Host = '%' AND (Drop_priv = 'Y' OR "
                                 "Create_view_priv = 'Y' OR Create_routine_priv = 'Y' OR Alter_routine_priv = 'Y' OR "
                                 "Trigger_priv = 'Y' OR Event_priv = 'Y' OR Grant_priv = 'Y')"),
              2, &databases, &failure))
        return failed(QStringLiteral("Datenbanken"));
    for (const QStringList &row : databases)
        if (!revoke(row.at(0), QStringLiteral("REVOKE DROP, CREATE VIEW, CREATE ROUTINE, ALTER ROUTINE, TRIGGER, "
                                              "EVENT, GRANT OPTION ON %1.* FROM %2")
                                   .arg(quoted(row.at(1)), konto(row.at(0)))))
            return failed(QStringLiteral("Datenbanken"));
    // ALTER and INDEX on the whole database (ERWEITERT as invited before)
    // would drop the keys that keep names unique: the seating program's
    // tables only.
    QList<QStringList> aendern;
    if (!rows(db, QStringLiteral("SELECT User, Db FROM mysql.db WHERE Host = '%' AND (Alter_priv = 'Y' OR "
                                 "Index_priv = 'Y')"),
              2, &aendern, &failure))
        return failed(QStringLiteral("Datenbanken"));
    for (const QStringList &row : aendern) {
        if (!revoke(row.at(0), QStringLiteral("REVOKE ALTER, INDEX ON %1.* FROM %2")
                                   .arg(quoted(row.at(1)), konto(row.at(0)))))
            return failed(QStringLiteral("Datenbanken"));
        // The database's name as the grant on it held it ('\_' for '_').
        const QString schema =
            QString(row.at(1)).replace(QLatin1String("\\_"), QLatin1String("_")).replace(QLatin1String("\\%"), QLatin1String("%"));
        for (const char *table : sitzplanTabellen)
            if (!revoke(row.at(0), QStringLiteral("GRANT CREATE, ALTER, INDEX ON %1.%2 TO %3")
                                       .arg(quoted(schema), quoted(QLatin1String(table)), konto(row.at(0)))))
                return failed(QStringLiteral("Datenbanken"));
    }
    QList<QStringList> tables;
    if (!rows(db, QStringLiteral("SELECT User, Db, Table_name FROM mysql.tables_priv WHERE Host = '%' AND "
                                 "(FIND_IN_SET('Drop', Table_priv) OR FIND_IN_SET('Create View', Table_priv) OR "
                                 "FIND_IN_SET('Trigger', Table_priv) OR FIND_IN_SET('Grant', Table_priv))"),
              3, &tables, &failure))
        return failed(QStringLiteral("Tabellen"));
    for (const QStringList &row : tables)
        if (!revoke(row.at(0), QStringLiteral("REVOKE DROP, CREATE VIEW, TRIGGER, GRANT OPTION ON %1.%2 FROM %3")
                                   .arg(quoted(row.at(1)), quoted(row.at(2)), konto(row.at(0)))))
            return failed(QStringLiteral("Tabellen"));
    QList<QStringList> routines;
    if (!rows(db, QStringLiteral("SELECT User, Db, Routine_name, Routine_type, FIND_IN_SET('Alter Routine', Proc_priv), "
                                 "FIND_IN_SET('Grant', Proc_priv) FROM mysql.procs_priv WHERE Host = '%' AND "
                                 "(FIND_IN_SET('Alter Routine', Proc_priv) OR FIND_IN_SET('Grant', Proc_priv))"),
              6, &routines, &failure))
        return failed(QStringLiteral("Prozeduren"));
    for (const QStringList &row : routines) {
        // Only what the row holds: the server refuses to take a right
        // never given on a routine.
        QStringList what;
        if (row.at(4) != QLatin1String("0"))
            what << QStringLiteral("ALTER ROUTINE");
        if (row.at(5) != QLatin1String("0"))
            what << QStringLiteral("GRANT OPTION");
        if (!revoke(row.at(0), QStringLiteral("REVOKE %1 ON %2 %3.%4 FROM %5")
                                   .arg(what.join(QStringLiteral(", ")), row.at(3), quoted(row.at(1)),
                                        quoted(row.at(2)), konto(row.at(0)))))
            return failed(QStringLiteral("Prozeduren"));
    }
    QList<QStringList> roles;
    if (!rows(db, QStringLiteral("SELECT User, Role FROM mysql.roles_mapping WHERE Host = '%'"), 2, &roles,
              &failure))
        return failed(QStringLiteral("Rollen"));
    for (const QStringList &row : roles)
        if (!revoke(row.at(0), QStringLiteral("REVOKE %1 FROM %2").arg(quoted(row.at(1)), konto(row.at(0)))))
            return failed(QStringLiteral("Rollen"));

    // Code that a helper made (its definer is a helper, or an account for
    // everywhere that is gone, as a removed helper's): the program's own is
    // made again by the owner, anything else goes.
    QString before;
    {
        QSqlQuery current(db);
        if (current.exec(QStringLiteral("SELECT DATABASE()")) && current.next())
            before = current.value(0).toString();
    }
    const QString system = QStringLiteral("('mysql', 'sys', 'information_schema', 'performance_schema')");
    QList<QStringList> code;
    if (!rows(db, QStringLiteral("SELECT ROUTINE_TYPE, ROUTINE_SCHEMA, ROUTINE_NAME, DEFINER FROM information_schema.ROUTINES "
                                 "WHERE SUBSTRING_INDEX(DEFINER, '@', -1) = '%' AND ROUTINE_SCHEMA NOT IN ") +
                      system +
                      QStringLiteral(" UNION ALL SELECT 'VIEW', TABLE_SCHEMA, TABLE_NAME, DEFINER FROM information_schema.VIEWS "
                                     "WHERE SUBSTRING_INDEX(DEFINER, '@', -1) = '%' AND TABLE_SCHEMA NOT IN ") +
                      system +
                      QStringLiteral(" UNION ALL SELECT 'TRIGGER', TRIGGER_SCHEMA, TRIGGER_NAME, DEFINER FROM "
                                     "information_schema.TRIGGERS WHERE SUBSTRING_INDEX(DEFINER, '@', -1) = '%' AND "
                                     "TRIGGER_SCHEMA NOT IN ") +
                      system +
                      QStringLiteral(" UNION ALL SELECT 'EVENT', EVENT_SCHEMA, EVENT_NAME, DEFINER FROM information_schema.EVENTS "
                                     "WHERE SUBSTRING_INDEX(DEFINER, '@', -1) = '%' AND EVENT_SCHEMA NOT IN ") +
                      system,
              4, &code, &failure))
        return failed(QStringLiteral("Programmteile"));
    // The layout script as this server makes it (the collation names are
    // compared in).
    QString script;
    try {
        script = stamm_regeln::namensvergleich_einsetzen(Tdm_main::scr_create_db, db);
    } catch (const DbError &e) {
        failure = e.serverText();
        return failed(QStringLiteral("Programmteile"));
    }
    bool ok = true;
    for (const QStringList &row : code) {
        const QString definer = row.at(3).left(row.at(3).lastIndexOf(QLatin1Char('@')));
        if (others.contains(definer))
            continue;
        const QString &kind = row.at(0);
        const QString name = quoted(row.at(1)) + QLatin1Char('.') + quoted(row.at(2));
        const QString again = kind == QLatin1String("PROCEDURE") || kind == QLatin1String("VIEW")
                                  ? programmObjekt(script, kind, row.at(1), row.at(2))
                                  : QString();
        // A view's tables are found in the database chosen when it is made.
        if (!again.isEmpty() && kind == QLatin1String("VIEW"))
            ok = run(db, QStringLiteral("USE ") + quoted(row.at(1)), &failure);
        ok = ok && run(db, again.isEmpty() ? QStringLiteral("DROP %1 %2").arg(kind, name) : again, &failure);
        if (!ok)
            break;
        (again.isEmpty() ? result.entfernt : result.erneuert) << row.at(1) + QLatin1Char('.') + row.at(2);
    }
    if (!before.isEmpty()) {
        QString ignored;
        run(db, QStringLiteral("USE ") + quoted(before), ok ? &failure : &ignored);
    }
    if (!ok)
        return failed(QStringLiteral("Programmteile"));

    // Rights on a database count for a session from when it chose the
    // database: the helper's open sessions end, the next one has the new.
    for (const QString &user : std::as_const(changed))
        if (!sessionsBeenden(db, user, &failure))
            return failed(QStringLiteral("Sitzungen"));
    result.konten = QStringList(changed.begin(), changed.end());
    result.konten.sort();
    if (done)
        *done = result;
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
    // The account first: once it is gone nobody uses the row, and nobody
    // logs in as it again. A session still open would go on working with
    // the rights it had: it ends.
    if (!run(db, QStringLiteral("DROP USER ") + account(user), &failure)) {
        *error = QStringLiteral("Der Helfer %1 kann nicht entfernt werden: %2").arg(user, failure);
        return false;
    }
    if (!sessionsBeenden(db, user, &failure)) {
        *error = QStringLiteral("Das Konto von %1 ist entfernt, seine offenen Verbindungen nicht: %2")
                     .arg(user, failure);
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

bool absichernIn(const QString &folder, QString *error)
{
    Verwalter verwalter(folder);
    if (!verwalter.ok()) {
        *error = verwalter.error();
        return false;
    }
    return absichern(verwalter.db(), error);
}

bool einladenInDatei(const QString &folder, const QString &schema, const QString &user, const QString &level,
                     const QString &file, Invitation *out, QString *error, const QString &weitere)
{
    std::optional<QString> others;
    if (!weitere.trimmed().isEmpty()) {
        others = db_ini::serverListe(weitere, error);
        if (!others)
            return false;
    }
    const std::optional<sharing::Address> shared = sharing::current(folder);
    // The shared address comes first in the invitation; named again in the
    // list (with its port or without) it would be tried twice, and the
    // helper's program refuses a list that names a server twice.
    if (shared && others) {
        for (const QString &server : db_ini::serverEintraege(*others)) {
            const QString host = server.count(QLatin1Char(':')) == 1 ? server.section(QLatin1Char(':'), 0, 0) : server;
            const int port =
                server.count(QLatin1Char(':')) == 1 ? server.section(QLatin1Char(':'), 1).toInt() : shared->port;
            if (host.compare(shared->address, Qt::CaseInsensitive) == 0 && port == shared->port) {
                *error = QStringLiteral("„%1“ ist der Server dieser Datenbank selbst; die Einladung nennt ihn "
                                        "schon an erster Stelle. Geben Sie unter den weiteren Servern nur die "
                                        "anderen an.")
                             .arg(server);
                return false;
            }
        }
    }
    // The whole list as the helper's program will read it (no more servers
    // than a list may name).
    if (shared && others && !db_ini::serverListe(shared->address + QLatin1Char(',') + *others, error))
        return false;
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
    // Helpers invited by an earlier version may still hold rights no level
    // has: mended before anyone else is let in.
    if (!absichern(verwalter.db(), error))
        return false;
    Invitation invitation;
    if (!einladen(verwalter.db(), schema, user, level, &invitation, error))
        return false;
    invitation.server = shared->address;
    if (others)
        invitation.server += QLatin1Char(',') + *others;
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
    // A server is a name or an address, or a cluster's servers separated by
    // commas; other signs would be read by the client library as options of
    // the connection.
    static const QRegularExpression serverName(QStringLiteral("^[A-Za-z0-9.:_%-]+$"));
    const QStringList servers = read.server.split(QLatin1Char(','));
    const bool named = std::all_of(servers.begin(), servers.end(),
                                   [](const QString &s) { return serverName.match(s.trimmed()).hasMatch(); });
    // Each entry as the connection dialog takes it (a port from 1 to 65535),
    // and no server twice, also not once with the invitation's port and
    // once without it.
    const std::optional<QString> liste = named ? db_ini::serverListe(read.server, nullptr) : std::nullopt;
    bool einmal = liste.has_value();
    if (liste) {
        QStringList gesehen;
        for (const QString &server : db_ini::serverEintraege(*liste)) {
            const QString mitPort = server.count(QLatin1Char(':')) == 1
                                        ? server.toLower()
                                        : server.toLower() + QLatin1Char(':') + QString::number(read.port);
            einmal = einmal && !gesehen.contains(mitPort);
            gesehen << mitPort;
        }
    }
    if (!named || !einmal || read.port <= 0 || read.port > 65535 || read.name.isEmpty() ||
        read.user.isEmpty() ||
        !read.ca.contains("BEGIN CERTIFICATE")) {
        *error = QStringLiteral("%1 ist keine vollständige Gastwerk-Einladung. Bitten Sie um eine neue.").arg(file);
        return false;
    }
    read.server = *liste;
    *invitation = read;
    return true;
}

bool serverPruefen(const Invitation &invitation, QString *error)
{
    const QStringList servers = db_ini::serverEintraege(invitation.server);
    if (servers.size() < 2)
        return true;
    QTemporaryFile ca;
    if (!ca.open() || ca.write(invitation.ca) != invitation.ca.size() || !ca.flush()) {
        *error = QStringLiteral("Das Zertifikat der Einladung kann nicht geprüft werden: %1").arg(ca.errorString());
        return false;
    }
    static const QRegularExpression withPort(QStringLiteral("^([^:]+):(\\d+)$"));
    for (const QString &server : servers) {
        const QRegularExpressionMatch m = withPort.match(server);
        const QString host = m.hasMatch() ? m.captured(1) : server;
        const int port = m.hasMatch() ? m.captured(2).toInt() : invitation.port;
        const QString connection = QStringLiteral("gastwerk-einladung-pruefen");
        anmeldefehler::Befund befund;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
            const sharing::Target to = sharing::target(host, port, ca.fileName());
            db.setHostName(to.hostName);
            db.setPort(to.port);
            db.setConnectOptions(to.options + QStringLiteral(";MYSQL_OPT_CONNECT_TIMEOUT=10"));
            // A name of no account and no password: nothing of the
            // invitation reaches a server before each has shown who it is.
            db.setUserName(QStringLiteral("gastwerk_pruefung"));
            if (db.open())
                db.close();
            else
                befund = anmeldefehler::einordnen(db.lastError(), server, QString(), true);
        }
        QSqlDatabase::removeDatabase(connection);
        // A server that does not answer now is checked at each connection,
        // as every server is; one that answers must prove its name.
        if (befund.art == anmeldefehler::Art::KeineVerschluesselung ||
            befund.art == anmeldefehler::Art::FremdesZertifikat || befund.art == anmeldefehler::Art::Klartext) {
            *error = befund.text + QStringLiteral(" Die Einladung wurde nicht angenommen, es wurde nichts gespeichert.");
            return false;
        }
    }
    return true;
}

bool annehmen(const Invitation &invitation, const QString &dbIniFile, DbSettings *settings, QString *error)
{
    if (!serverPruefen(invitation, error))
        return false;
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
