#include "db_pipe.h"

#include "admin/user_sql.h"
#include "data/rechte.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "db_rows.h"

#include <QHash>
#include <QSqlError>

using namespace db_access;

namespace {

// Said instead of the server's English where the user can act on it.
const QString keinKontoRecht =
    QStringLiteral("Ihr Benutzer darf die Benutzerkonten des Servers nicht verwalten (es fehlt das Recht CREATE "
                   "USER). Bitte melden Sie sich als Administrator an");
const QString keinRolleRecht = QStringLiteral("Ihr Benutzer darf die Rechte der Benutzer (Tabelle rolle) nicht "
                                              "ändern. Bitte melden Sie sich als Administrator an");

bool refused(int code)
{
    // no privilege, database or table refused, column refused
    return code == 1227 || code == 1044 || code == 1142 || code == 1143;
}

QString shown(const QString &name, const QString &host)
{
    return name + QLatin1Char('@') + host;
}

// Runs an account statement as it stands, unprepared: it carries its values
// as literals, and a colon inside one is no parameter.
void execText(const QString &sql, const QString &name, const QString &host, bool creates = false)
{
    QSqlQuery query(connection());
    if (query.exec(sql))
        return;
    const DbError e = sql_util::dbError(query.lastError());
    if (refused(e.code()))
        throw DbError(keinKontoRecht, e.code());
    if (e.code() == 1396)
        throw DbError(
            (creates ? QStringLiteral("Das Konto %1 gibt es schon") : QStringLiteral("Das Konto %1 gibt es nicht"))
                .arg(shown(name, host)),
            e.code());
    if (e.code() == 1959)
        throw DbError(QStringLiteral("Die Rolle (Gruppenname) gibt es auf dem Server nicht: ") + e.serverText(),
                      e.code());
    throw e;
}

// A write to table rolle with its values, its refusal (which the server
// gives as early as the preparing) said in German.
// Returns the number of rows written.
int execRolle(const QString &sql, const QList<std::pair<QString, QString>> &values)
{
    try {
        QSqlQuery query = prepare(sql);
        for (const auto &[name, value] : values)
            query.bindValue(name, value);
        exec(query);
        return query.numRowsAffected();
    } catch (const DbError &e) {
        if (refused(e.code()))
            throw DbError(keinRolleRecht, e.code());
        throw;
    }
}

// Whether this session reads a backslash in a string literal as an escape.
bool backslashEscapes()
{
    QSqlQuery query(connection());
    if (!query.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) || !query.next())
        throw sql_util::dbError(query.lastError());
    return !query.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
}

// Writes the rolle row of user: with rolle its level, without it none.
// When the answer to the COMMIT is lost the row is looked at again: the
// delete before a DROP USER must not count as failed when it went through,
// or the account stays without its level.
int rolleStatement(const QString &sql, const QString &user, const QString *rolle, const QString &sentence)
{
    const QString key = user.toUpper().trimmed();
    return reported(sentence, -1, [&] {
        try {
            Transaction transaction;
            QSqlQuery query = prepare(sql);
            query.bindValue(QStringLiteral(":user"), key);
            if (rolle)
                query.bindValue(QStringLiteral(":rol"), rolle->toUpper().trimmed());
            exec(query);
            transaction.commit();
            return 0;
        } catch (const DbError &e) {
            if (!e.outcomeUnknown())
                throw;
            QStringList levels;
            try {
                QSqlQuery row = prepare(Tdm_main::qry_get_rolle);
                row.bindValue(QStringLiteral(":name"), key);
                exec(row);
                while (row.next())
                    levels << text(row, QStringLiteral("recht")).trimmed().toUpper();
            } catch (const DbError &) {
                throw DbError(e.message() + QStringLiteral(" Ob das Recht in der Tabelle rolle geändert wurde, ist "
                                                           "nicht bekannt."),
                              e.code(), true);
            }
            if (rolle ? levels.contains(rolle->toUpper().trimmed()) : levels.isEmpty())
                return 0;
            throw;
        }
    });
}

struct Konto
{
    QString host;
    QString rolle;
    QString aktiv;
};

// The accounts of name, the one from anywhere first; refused in German.
QList<Konto> konten(const QString &name)
{
    QSqlQuery query;
    try {
        query = prepare(Tdm_main::qry_user);
        query.bindValue(QStringLiteral(":name"), name);
        exec(query);
    } catch (const DbError &e) {
        if (refused(e.code()))
            throw DbError(QStringLiteral("Ihr Benutzer darf die Benutzerkonten des Servers nicht lesen (es fehlt das "
                                         "Leserecht auf mysql.user und mysql.global_priv). Bitte melden Sie sich als "
                                         "Administrator an"),
                          e.code());
        throw;
    }
    QList<Konto> found;
    while (db_rows::next(query))
        found.append({text(query, QStringLiteral("host")), text(query, QStringLiteral("rolle")),
                      text(query, QStringLiteral("aktiv"))});
    return found;
}

// The account of name at host, or with no host given its first account.
Konto konto(const QString &name, const QString &host)
{
    for (const Konto &k : konten(name))
        if (host.isEmpty() || k.host == host)
            return k;
    throw DbError(
        QStringLiteral("Das Konto %1 gibt es auf dem Server nicht").arg(host.isEmpty() ? name : shown(name, host)));
}

// How many accounts besides name@host share name's rolle row.
int andereKonten(const QString &name, const QString &host)
{
    QSqlQuery andere = prepare(Tdm_main::qry_andere_hosts);
    andere.bindValue(QStringLiteral(":key"), name.toUpper().trimmed());
    andere.bindValue(QStringLiteral(":name"), name);
    andere.bindValue(QStringLiteral(":host"), host);
    exec(andere);
    if (!andere.next())
        throw DbError(QStringLiteral("Die Konten des Namens %1 können nicht gezählt werden").arg(name));
    return integer(andere, QStringLiteral("anzahl"));
}

// rolle keeps 20 characters of a name.
void checkName(const QString &name)
{
    if (name.trimmed().isEmpty())
        throw DbError(QStringLiteral("Ein Konto braucht einen Namen"));
    if (name.trimmed().size() > 20)
        throw DbError(QStringLiteral("Der Name %1 ist zu lang: die Rechte fassen höchstens 20 Zeichen").arg(name));
    for (const QChar c : name) {
        // The server's parser stops at a NUL; its account tables keep no
        // character beyond three bytes of UTF-8.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw DbError(QStringLiteral("Ein Kontoname darf keine Steuerzeichen (etwa NUL oder Tab) enthalten"));
        if (c.isSurrogate())
            throw DbError(QStringLiteral("Ein Kontoname darf keine Zeichen wie Emoji enthalten: der Server kann sie in "
                                         "Kontonamen nicht speichern"));
    }
}

// The client hands the password on as a C string: from a NUL on it would
// never arrive, and nobody could log in.
void checkPassword(const QString &password)
{
    if (password.contains(QChar(0)))
        throw DbError(QStringLiteral("Ein Passwort darf kein NUL-Zeichen enthalten: mit ihm könnte sich niemand "
                                     "anmelden"));
}

// Only the three levels mean anything to the program.
void checkLevel(const QString &rolle)
{
    const QString level = rolle.toUpper().trimmed();
    if (level != rechte::lesen && level != rechte::schreiben && level != rechte::erweitert)
        throw DbError(QStringLiteral("Das Recht \"%1\" gibt es nicht: LESEN, SCHREIBEN oder ERWEITERT").arg(rolle));
}

// Grants the role and makes it the default one; an empty role gives none.
void setDefaultRole(const QString &rolle, const QString &name, const QString &host)
{
    const QString account = user_sql::account(name, host);
    try {
        if (!rolle.isEmpty())
            execText(user_sql::grant_role(rolle, account), name, host);
        execText(user_sql::default_role(rolle, account), name, host);
    } catch (const DbError &e) {
        // Giving a role wants its ADMIN OPTION (else 1698), a default role
        // for another account the right to write the database mysql: a user
        // who may create accounts lacks neither CREATE USER nor anything the
        // server names in German.
        // Clearing the default role is refused as any account statement.
        if (rolle.isEmpty() || (!refused(e.code()) && e.code() != 1698))
            throw;
        throw DbError(QStringLiteral("Ihr Benutzer darf die Rolle (Gruppenname) %1 nicht vergeben (es fehlt die "
                                     "ADMIN OPTION der Rolle oder das Schreibrecht auf die Datenbank mysql). Bitte "
                                     "melden Sie sich als Administrator an")
                          .arg(rolle),
                      e.code());
    }
}

} // namespace

int db_pipe::get_rolle(QStringList &rollen)
{
    // What the dialog's choice becomes is a rolle row: the program's levels,
    // not the server's roles.
    rollen << rechte::lesen << rechte::schreiben << rechte::erweitert;
    return 0;
}

int db_pipe::get_server_rollen(QStringList &rollen)
{
    return reported(QStringLiteral(" Rollen können nicht ausgelesen werden"), -1, [&] {
        QSqlQuery query = run(Tdm_main::qry_rolle);
        while (db_rows::next(query))
            rollen.append(text(query, QStringLiteral("rolle")));
        return 0;
    });
}

int db_pipe::del_grant(const QString &user)
{
    return rolleStatement(Tdm_main::qry_del_rolle, user, nullptr,
                          QStringLiteral(" Die Rolle kann dem Benutzer nicht entfernt werden"));
}

int db_pipe::up_grand(const QString &user, const QString &rolle)
{
    return rolleStatement(Tdm_main::qry_up_rolle, user, &rolle,
                          QStringLiteral(" Die Rolle kann nicht geändert werden"));
}

int db_pipe::set_grant(const QString &rolle, const QString &user)
{
    return rolleStatement(Tdm_main::qry_set_rolle, user, &rolle,
                          QStringLiteral(" Die Rolle kann dem Benutzer nicht zugewiesen werden"));
}

int db_pipe::get_user_liste(QStringList &uid, QStringList &gid, QStringList &name, QStringList &vorname,
                            QStringList &m_name, QStringList &nachname, QStringList &sys_name, QStringList &grp_name,
                            QStringList &privileg, QStringList &aktiv)
{
    return reported(QStringLiteral(". Benutzerliste konnte nicht erstellt werden"), -1, [&] {
        Transaction transaction;
        // The program's own level of each account, by its upper-cased name.
        QHash<QString, QString> stufe;
        QSqlQuery rollen = run(Tdm_main::qry_rolle_liste);
        while (db_rows::next(rollen))
            stufe.insert(text(rollen, QStringLiteral("name")).trimmed().toUpper(),
                         text(rollen, QStringLiteral("recht")).trimmed());
        QSqlQuery query = [] {
            try {
                return run(Tdm_main::qry_user_liste);
            } catch (const DbError &e) {
                // An account without the right to read the server's accounts
                // gets that said in German, not the server's English text.
                if (e.code() == 1142 || e.code() == 1143 || e.code() == 1044)
                    throw DbError(QStringLiteral("Ihr Benutzer darf die Benutzerkonten des Servers nicht lesen "
                                                 "(es fehlt das Leserecht auf mysql.user und mysql.global_priv). "
                                                 "Bitte melden Sie sich als Administrator an"),
                                  e.code());
                throw;
            }
        }();
        int rows = 0;
        while (db_rows::next(query)) {
            const QString konto = text(query, QStringLiteral("user_name"));
            // MariaDB numbers neither accounts nor groups and keeps no names
            // of persons: those columns stay empty.
            uid.append(QString());
            gid.append(QString());
            name.append(konto);
            vorname.append(QString());
            m_name.append(QString());
            nachname.append(QString());
            sys_name.append(text(query, QStringLiteral("host")));
            grp_name.append(text(query, QStringLiteral("rolle")));
            privileg.append(stufe.value(konto.trimmed().toUpper()));
            aktiv.append(text(query, QStringLiteral("aktiv")));
            ++rows;
        }
        transaction.commit();
        return rows;
    });
}

int db_pipe::get_user(const QString &name, int &uid, int &gid, QString &aktiv, QString &sys_name, QString &grp_name,
                      QString &password, QString &vorname, QString &m_name, QString &nachname, QString &beschrieb,
                      const QString &host)
{
    return reported(QStringLiteral(" Benutzerdaten können nicht gelesen werden"), -1, [&] {
        const Konto k = konto(name, host);
        if (k.aktiv.isEmpty())
            throw DbError(QStringLiteral("Kein aktiv-Kennzeichen für ") + name);
        // The server keeps none of these, and shows no password.
        uid = 0;
        gid = 0;
        password.clear();
        vorname.clear();
        m_name.clear();
        nachname.clear();
        beschrieb.clear();
        aktiv = k.aktiv.left(1);
        sys_name = k.host;
        grp_name = k.rolle;
        return 0;
    });
}

int db_pipe::new_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                      const QString &grp_name, int, int, const QString &, const QString &, const QString &,
                      const QString &)
{
    // Read when a failure is shown: it changes when the account stays.
    QString sentence = QStringLiteral(" Neuer Benutzer konnte nicht angelegt werden");
    return reported(sentence, -1, [&] {
        checkName(name);
        checkLevel(rolle);
        if (password.isEmpty())
            throw DbError(QStringLiteral("Ohne Passwort wird kein Konto angelegt"));
        checkPassword(password);
        const QString host = sys_name.trimmed().isEmpty() ? user_sql::defaultHost : sys_name.trimmed();
        const QString account = user_sql::account(name, host);
        // rolle holds one level per upper-cased name: another account of it
        // (other host, other case) would silently get this one's level.
        // An administrator who may not read the server's accounts creates
        // as before.
        int andere = 0;
        try {
            andere = andereKonten(name, host);
        } catch (const DbError &e) {
            if (!refused(e.code()))
                throw;
        }
        if (andere > 0) {
            QSqlQuery row = prepare(Tdm_main::qry_get_rolle);
            row.bindValue(QStringLiteral(":name"), name.toUpper().trimmed());
            exec(row);
            const QString geteilt = row.next() ? text(row, QStringLiteral("recht")).trimmed() : QString();
            if (!geteilt.isEmpty() && geteilt.toUpper() != rolle.toUpper().trimmed())
                throw DbError(QStringLiteral("Ein anderes Konto des Namens %1 hat das Recht %2, das dieses Konto mit "
                                             "ihm teilen würde: bitte wählen Sie %2 oder einen anderen Namen")
                                  .arg(name.trimmed(), geteilt));
        }
        execText(user_sql::create_user(account, password, backslashEscapes()), name, host, true);
        try {
            if (!grp_name.trimmed().isEmpty())
                setDefaultRole(grp_name.trimmed(), name, host);
            // The account's level replaces whatever an account of that name
            // left behind.
            Transaction transaction;
            execRolle(Tdm_main::qry_del_rolle, {{QStringLiteral(":user"), name.toUpper().trimmed()}});
            execRolle(Tdm_main::qry_set_rolle, {{QStringLiteral(":user"), name.toUpper().trimmed()},
                                                {QStringLiteral(":rol"), rolle.toUpper().trimmed()}});
            transaction.commit();
        } catch (const DbError &) {
            // The rolle writes are rolled back by now; an account without its
            // level would be a door nobody chose.
            QString dropError;
            try {
                QSqlQuery drop(connection());
                if (!drop.exec(user_sql::drop_user(account)))
                    dropError = sql_util::dbError(drop.lastError()).message();
            } catch (const DbError &e) {
                dropError = e.message();
            }
            // Not "not created" when it is there.
            if (!dropError.isEmpty())
                sentence = QStringLiteral(" Das Konto %1 ist trotzdem angelegt, ohne sein Recht (Tabelle rolle), und "
                                          "konnte nicht wieder gelöscht werden (%2). Bitte löschen Sie es in der "
                                          "Benutzerliste")
                               .arg(shown(name, host), dropError);
            throw;
        }
        return 0;
    });
}

int db_pipe::up_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                     const QString &grp_name, int, int, const QString &, const QString &, const QString &,
                     const QString &)
{
    // Read when a failure is shown: it changes when not all is undone.
    QString sentence = QStringLiteral(" Der Benutzer konnte nicht geändert werden");
    return reported(sentence, -1, [&] {
        checkName(name);
        checkLevel(rolle);
        checkPassword(password);
        const Konto before = konto(name, sys_name.trimmed());
        const QString host = before.host;
        const QString level = rolle.toUpper().trimmed();
        // An account made elsewhere gets its level here (up_grand sets it
        // for one that has a row). First, while nothing changed yet: the
        // account statements would commit it anyway.
        int rowsAdded = 0;
        try {
            Transaction transaction;
            rowsAdded = execRolle(Tdm_main::qry_neue_rolle, {{QStringLiteral(":user"), name.toUpper().trimmed()},
                                                             {QStringLiteral(":user2"), name.toUpper().trimmed()},
                                                             {QStringLiteral(":rol"), level}});
            transaction.commit();
        } catch (const DbError &e) {
            if (e.outcomeUnknown())
                sentence = QStringLiteral(" Passwort und Gruppenname von %1 sind nicht geändert; ob das Recht %2 in "
                                          "der Tabelle rolle gespeichert wurde, ist nicht bekannt. Bitte lesen Sie "
                                          "die Benutzerliste neu")
                               .arg(shown(name, host), level);
            throw;
        }
        bool roleSet = false;
        try {
            setDefaultRole(grp_name.trimmed(), name, host);
            roleSet = true;
            execText(user_sql::alter_user(user_sql::account(name, host), password, backslashEscapes()), name, host);
        } catch (const DbError &) {
            // Undone as far as it got: the row added, the default role.
            QStringList left;
            try {
                if (rowsAdded > 0)
                    execRolle(Tdm_main::qry_del_rolle, {{QStringLiteral(":user"), name.toUpper().trimmed()}});
            } catch (const DbError &e) {
                left << QStringLiteral("das Recht %1 in der Tabelle rolle (%2)").arg(level, e.message());
            }
            try {
                if (roleSet && before.rolle != grp_name.trimmed())
                    setDefaultRole(before.rolle, name, host);
            } catch (const DbError &e) {
                left << QStringLiteral("der Gruppenname %1 (%2)").arg(grp_name.trimmed(), e.message());
            }
            // "Not changed" only when it is true.
            if (!left.isEmpty())
                sentence = QStringLiteral(" Der Benutzer %1 ist nur zum Teil geändert, es bleibt: %2")
                               .arg(shown(name, host), left.join(QStringLiteral("; ")));
            throw;
        }
        return 0;
    });
}

int db_pipe::del_user(const QString &name, const QString &host)
{
    // Read when a failure is shown: once the account is gone, "cannot be
    // deleted" would be untrue.
    QString sentence = QStringLiteral(" Benutzer kann nicht gelöscht werden");
    return reported(sentence, -1, [&] {
        const QString at = konto(name, host).host;
        execText(user_sql::drop_user(user_sql::account(name, at)), name, at);
        try {
            // The level goes with the last account of the name.
            Transaction transaction;
            if (andereKonten(name, at) == 0)
                execRolle(Tdm_main::qry_del_rolle, {{QStringLiteral(":user"), name.toUpper().trimmed()}});
            transaction.commit();
        } catch (const DbError &e) {
            sentence = (e.outcomeUnknown()
                            ? QStringLiteral(" Das Konto %1 ist gelöscht; ob sein Recht aus der Tabelle rolle gelöscht "
                                             "wurde, ist nicht bekannt")
                            : QStringLiteral(" Das Konto %1 ist gelöscht, sein Recht in der Tabelle rolle nicht"))
                           .arg(shown(name, at));
            throw;
        }
        return 0;
    });
}

int db_pipe::andere_konten(const QString &name, const QString &host)
{
    return reported(QStringLiteral(" Benutzer kann nicht gelöscht werden"), -1, [&] {
        return andereKonten(name, konto(name, host).host);
    });
}

int db_pipe::set_aktiv(const QString &name, bool aktiv, const QString &host)
{
    return reported(QStringLiteral(" Benutzer kann nicht aktiviert oder deaktiviert werden"), -1, [&] {
        const QString at = konto(name, host).host;
        execText(user_sql::set_active(user_sql::account(name, at), aktiv), name, at);
        return 0;
    });
}
