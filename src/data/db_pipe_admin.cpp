#include "db_pipe.h"

#include "admin/user_sql.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "db_access.h"
#include "db_rows.h"

#include <QHash>
#include <QSqlError>

using namespace db_access;

namespace {

// Runs a statement text as it stands, unprepared: the account statements
// carry their values as literals, and a colon inside one is no parameter.
void execText(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.exec(sql))
        throw sql_util::dbError(query.lastError());
}

int inTransaction(const QString &sentence, const std::function<void()> &body)
{
    return reported(sentence, -1, [&] {
        Transaction transaction;
        body();
        transaction.commit();
        return 0;
    });
}

int rolleStatement(const QString &sql, const QString &user, const QString *rolle, const QString &sentence)
{
    return inTransaction(sentence, [&] {
        QSqlQuery query = prepare(sql);
        query.bindValue(QStringLiteral(":user"), user.toUpper().trimmed());
        if (rolle)
            query.bindValue(QStringLiteral(":rol"), rolle->toUpper().trimmed());
        exec(query);
    });
}

user_sql::Konto konto(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                      const QString &grp_name, int uid, int gid, const QString &beschrieb, const QString &vorname,
                      const QString &m_name, const QString &nachname)
{
    return {name, password, rolle, sys_name, grp_name, uid, gid, beschrieb, vorname, m_name, nachname};
}

} // namespace

int db_pipe::get_rolle(QStringList &rollen)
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
                      QString &password, QString &vorname, QString &m_name, QString &nachname, QString &beschrieb)
{
    return reported(QStringLiteral(" Benutzerdaten können nicht gelesen werden"), -1, [&] {
        QSqlQuery query = prepare(Tdm_main::qry_user);
        query.bindValue(QStringLiteral(":name"), name);
        exec(query);
        query.next();
        const QString flag = text(query, QStringLiteral("rdb$user_active"));
        if (flag.isEmpty())
            throw DbError(QStringLiteral("Kein aktiv-Kennzeichen für ") + name);
        uid = integer(query, QStringLiteral("rdb$uid"));
        gid = integer(query, QStringLiteral("rdb$gid"));
        aktiv = flag.left(1);
        sys_name = text(query, QStringLiteral("rdb$system_user_name"));
        grp_name = text(query, QStringLiteral("rdb$group_name"));
        password = text(query, QStringLiteral("rdb$password"));
        vorname = text(query, QStringLiteral("rdb$first_name"));
        m_name = text(query, QStringLiteral("rdb$middle_name"));
        nachname = text(query, QStringLiteral("rdb$last_name"));
        beschrieb = text(query, QStringLiteral("rdb$description"));
        return 0;
    });
}

int db_pipe::new_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                      const QString &grp_name, int uid, int gid, const QString &beschrieb, const QString &vorname,
                      const QString &m_name, const QString &nachname)
{
    const QString sql = user_sql::create_user(
        konto(name, password, rolle, sys_name, grp_name, uid, gid, beschrieb, vorname, m_name, nachname));
    return inTransaction(QStringLiteral(" Neuer Benutzer konnte nicht angelegt werden"), [&] { execText(sql); });
}

int db_pipe::up_user(const QString &name, const QString &password, const QString &rolle, const QString &sys_name,
                     const QString &grp_name, int uid, int gid, const QString &beschrieb, const QString &vorname,
                     const QString &m_name, const QString &nachname)
{
    const QString sql = user_sql::alter_user(
        konto(name, password, rolle, sys_name, grp_name, uid, gid, beschrieb, vorname, m_name, nachname));
    return inTransaction(QStringLiteral(" Der Benutzer konnte nicht geändert werden"), [&] { execText(sql); });
}

int db_pipe::del_user(const QString &name)
{
    const QString sql = user_sql::drop_user(name);
    return inTransaction(QStringLiteral(" Benutzer kann nicht gelöscht werden"), [&] { execText(sql); });
}

int db_pipe::set_aktiv(const QString &name, bool aktiv)
{
    const QString sql = user_sql::set_active(name, aktiv);
    return inTransaction(QStringLiteral(" Benutzer kann nicht aktiviert oder deaktiviert werden"),
                         [&] { execText(sql); });
}
