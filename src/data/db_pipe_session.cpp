#include "db_pipe.h"

#include "db/anmeldefehler.h"
#include "db/main_dm.h"
#include "db/script_runner.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "stamm_regeln.h"
#include "platform/messages.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QSqlError>

using namespace db_access;

namespace {

// Connects with the connection's current settings; throws DbError. A login
// that failed for a reason other than user and password (no encryption, a
// foreign certificate, a server out of reach, a missing database) is not
// called a wrong password: its German reason is returned, for a box of its
// own.
QString connectNow()
{
    if (!dm_main)
        throw DbError(QStringLiteral("Kein Datenmodul"));
    QSqlDatabase db = dm_main->db_connection();
    db.close();
    if (!sql_util::oeffnen(db)) {
        const QString server = sharing::serverOf(db.hostName());
        const anmeldefehler::Befund befund = anmeldefehler::einordnen(
            db.lastError(), server, db.databaseName(), !sharing::caFor(server).isEmpty());
        if (befund.art != anmeldefehler::Art::PasswortFalsch && befund.art != anmeldefehler::Art::Anderer &&
            !befund.text.isEmpty())
            return befund.text;
        // A refused login keeps the server's text as its message: the login
        // paths and their dialog tell the reasons apart themselves.
        const DbError e = sql_util::dbError(db.lastError());
        throw DbError(e.serverText(), e.code());
    }
    sql_util::sitzungEinrichten(db);
    emit dm_main->connected();
    return {};
}

int refusedOrConnected(const QString &refusal)
{
    if (refusal.isEmpty())
        return 0;
    msg::error(refusal);
    return -1;
}

// The socket of the private server, or for a server reached through an
// invitation its port, TLS required and checked against the invitation's
// authority and the server's address.
void target(QSqlDatabase &db, const QString &server)
{
    const sharing::Target to = sharing::target(server);
    db.setHostName(to.hostName);
    db.setPort(to.port);
    db.setConnectOptions(to.options);
}

QString versionRow(const QString &ver)
{
    QSqlQuery query = prepare(Tdm_main::qry_version);
    query.bindValue(QStringLiteral(":ver"), ver);
    exec(query);
    return query.next() ? text(query, QStringLiteral("recht")) : QString();
}

} // namespace

int db_pipe::open_db()
{
    return reported(QStringLiteral(". Verbindung zur Datenbank kann nicht erstellt werden."), -1, [] {
        return refusedOrConnected(connectNow());
    });
}

int db_pipe::close_db()
{
    return reported(QStringLiteral(". Verbindung zur Datenbank kann nicht unterbrochen werden."), -1, [] {
        if (!dm_main)
            throw DbError(QStringLiteral("Kein Datenmodul"));
        dm_main->db_connection().close();
        return 0;
    });
}

int db_pipe::open_min(const QString &user, const QString &pwd, const QString &server)
{
    return reported(QStringLiteral(". Anmeldung an Datenbank nicht möglich."), -1, [&] {
        if (!dm_main)
            throw DbError(QStringLiteral("Kein Datenmodul"));
        QSqlDatabase db = dm_main->db_connection();
        db.setUserName(user);
        db.setPassword(pwd);
        target(db, server);
        return refusedOrConnected(connectNow());
    });
}

int db_pipe::open_plus(const QString &user, const QString &pwd, const QString &schema, const QString &server)
{
    return reported(QStringLiteral(". Benutzername oder Passwort ist falsch."), -1, [&] {
        if (!dm_main)
            throw DbError(QStringLiteral("Kein Datenmodul"));
        QSqlDatabase db = dm_main->db_connection();
        db.setDatabaseName(schema);
        db.setUserName(user);
        db.setPassword(pwd);
        target(db, server);
        return refusedOrConnected(connectNow());
    });
}

bool db_pipe::try_open_plus(const QString &user, const QString &pwd, const QString &schema, const QString &server,
                            bool *refused, QString *reason)
{
    if (refused)
        *refused = false;
    if (!dm_main || schema.isEmpty())
        return false;
    QSqlDatabase db = dm_main->db_connection();
    const QString before = db.databaseName();
    db.setDatabaseName(schema);
    db.setUserName(user);
    db.setPassword(pwd);
    target(db, server);
    try {
        const QString tls = connectNow();
        if (tls.isEmpty())
            return true;
        if (reason)
            *reason = tls;
    } catch (const DbError &e) {
        // Access denied for the user: a wrong password or name, not a
        // server that cannot be reached or a missing database.
        if (refused)
            *refused = e.code() == 1045;
        if (reason)
            *reason = e.message();
    } catch (const std::exception &) {
    }
    db.close();
    db.setDatabaseName(before);
    return false;
}

bool db_pipe::exist_schema(const QString &schema)
{
    return raised(QStringLiteral(". Schema kann nicht ermittelt werden."), [&] {
        QSqlQuery query = prepare(Tdm_main::qry_schema);
        query.bindValue(QStringLiteral(":db"), schema);
        exec(query);
        return query.next() && integer(query, QStringLiteral("exist")) != 0;
    });
}

void db_pipe::create_db(const QString &schema)
{
    raised(QStringLiteral(". DB kann nicht angelegt werden."), [&] {
        QSqlDatabase db = connection();
        script_runner::run(db, Tdm_main::scr_create_schema(schema));
        // The seating program's tables hang on gast and stimme. The script
        // renews those with foreign-key checks off, so seats and wishes left
        // behind would point at guest keys the new guests take again; they
        // go with the database they belong to.
        script_runner::run(db, QStringLiteral("DROP TABLE IF EXISTS `sp_wunsch`, `sp_gast`, `sp_tisch`, `sp_plan`;\n"));
        try {
            // The names' keys in the collation the checks compare in, the
            // one this server knows.
            script_runner::run(db, stamm_regeln::namensvergleich_einsetzen(Tdm_main::scr_create_db, db));
        } catch (const DbError &) {
            // The script may have stopped while foreign-key checks were off.
            QSqlQuery(db).exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
            throw;
        }
    });
}

QString db_pipe::server_name()
{
    // Never a box: the status line just goes without the name.
    try {
        QSqlQuery query = run(QStringLiteral("select @@hostname, @@port, if(@@wsrep_on, @@wsrep_node_name, '')"));
        if (!query.next())
            return QString();
        // The entry of DB.ini's list the session went to and checked (its
        // certificate is for that name), not what the server calls itself;
        // the server's own name only when the list's entry is not known.
        QString name = sql_util::server(connection());
        if (name.isEmpty())
            name = query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        if (const QString knoten = query.value(2).toString(); !knoten.isEmpty())
            name += QStringLiteral(" (") + knoten + QLatin1Char(')');
        return name;
    } catch (const DbError &) {
        return QString();
    }
}

QStringList db_pipe::get_system()
{
    return raised(QStringLiteral(". Systemdaten können nicht ausgelesen werden."), [] {
        QSqlQuery query = run(Tdm_main::qry_system);
        query.next();
        return QStringList{
            QStringLiteral("Version: ") + text(query, QStringLiteral("version")),
            QStringLiteral("Aktuelle Zeit: ") + text(query, QStringLiteral("zeit")),
            QStringLiteral("Benutzer: ") + text(query, QStringLiteral("benutzer")),
            QStringLiteral("Aktueller Benutzer: ") + text(query, QStringLiteral("angemeldet")),
            QStringLiteral("Nutzer: ") + text(query, QStringLiteral("session")),
            QStringLiteral("Systemnutzer: ") + text(query, QStringLiteral("system")),
            QStringLiteral("Schema: ") + text(query, QStringLiteral("schema")),
        };
    });
}

QString db_pipe::get_prog_ver()
{
    return reported(QStringLiteral(" Programmversion kann nicht ermittelt werden"), QStringLiteral("?.?.?.?"),
                    [] { return versionRow(QStringLiteral("ver_prog")); });
}

QString db_pipe::get_db_ver()
{
    return reported(QStringLiteral(" Datenbankversion kann nicht ermittelt werden"), QStringLiteral("?.?.?.?"),
                    [] { return versionRow(QStringLiteral("ver_db")); });
}

int db_pipe::new_index()
{
    const int result = reported(QStringLiteral(" Die Indizes können nicht neu erstellt werden"), -1, [] {
        script_runner::run(connection(), Tdm_main::scr_new_index);
        return 0;
    });
    if (result == 0)
        msg::information(QStringLiteral("Index wurden erfolgreich neu erstellt"));
    return result;
}

QString db_pipe::get_rollename(const QString &user)
{
    return reported(QStringLiteral(" Die Rolle zum Benutzer kann nicht gefunden werden"), QStringLiteral("LESEN"), [&] {
        QString result = QStringLiteral("LESEN");
        Transaction transaction;
        QSqlQuery query = prepare(Tdm_main::qry_get_rolle);
        query.bindValue(QStringLiteral(":name"), user.toUpper());
        exec(query);
        result = query.next() ? text(query, QStringLiteral("recht")) : QString();
        if (result.isEmpty())
            result = QStringLiteral("LESEN");
        transaction.commit();
        return result.trimmed();
    });
}
