#include "user_db.h"

#include "admin/user_sql.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "platform/messages.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

QAtomicInt loginCounter;

// Logs in as user with pwd on a connection of its own, with the settings of
// the program's connection but no database (the account may have rights on
// none), and runs work on it. Returns the login's error, or an empty text.
QString withOwnLogin(const QString &user, const QString &pwd, const std::function<void(QSqlDatabase &)> &work,
                     QString *code = nullptr)
{
    if (!dm_main)
        return QStringLiteral("Kein Datenmodul");
    const QString name = QStringLiteral("user_db_%1").arg(loginCounter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(dm_main->db_connection(), name);
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(pwd);
        if (db.open()) {
            work(db);
            db.close();
        } else {
            error = sql_util::errorText(db.lastError());
            if (code)
                *code = db.lastError().nativeErrorCode();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

bool canLogin(const QString &user, const QString &pwd)
{
    return withOwnLogin(user, pwd, [](QSqlDatabase &) {}).isEmpty();
}

// The server refuses pwd for user. A login that fails for another reason (the
// account holds all the connections it may, the server has none left) says
// nothing about the password.
bool refused(const QString &user, const QString &pwd)
{
    QString code;
    const QString error = withOwnLogin(user, pwd, [](QSqlDatabase &) {}, &code);
    return !error.isEmpty() && code == QLatin1String("1045");
}

// Throws DbError when the old password does not log in or the server keeps
// the old password.
void change(const QString &user, const QString &old_pwd, const QString &new_pwd)
{
    QString statementError;
    const QString loginError = withOwnLogin(user, old_pwd, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        bool backslashEscapes = true;
        if (query.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && query.next())
            backslashEscapes = !query.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
        // MariaDB refuses ALTER USER to an account without the CREATE USER
        // privilege, and may accept it without effect for one that has it;
        // SET PASSWORD changes the own password always. Only a login with
        // the new password counts as success.
        if (query.exec(user_sql::alter_current_password(new_pwd, backslashEscapes)) && canLogin(user, new_pwd))
            return;
        // SET PASSWORD of the own account changes it when it succeeds; the
        // login only finds out whether the server ignored it.
        if (!query.exec(user_sql::set_current_password(new_pwd, backslashEscapes)))
            statementError = sql_util::errorText(query.lastError());
        else if (refused(user, new_pwd))
            statementError = QStringLiteral("Der Server hat das neue Passwort nicht übernommen.");
    });
    if (!loginError.isEmpty())
        throw DbError(loginError);
    if (!statementError.isEmpty())
        throw DbError(statementError);
}

} // namespace

int user_db::update_pwd(const QString &user, const QString &old_pwd, const QString &new_pwd)
{
    try {
        change(user, old_pwd, new_pwd);
    } catch (const DbError &e) {
        msg::error(e.message() + QStringLiteral(" Das Passwort kann nicht geändert werden"), e.details());
        return -1;
    }
    // The open connection stays logged in; a reconnect needs the new password.
    if (dm_main && dm_main->db_connection().userName() == user)
        dm_main->db_connection().setPassword(new_pwd);

    const QString file = db_ini::fileName();
    DbSettings settings;
    if (db_ini::get_db(file, settings) == 0 && settings.user == user) {
        settings.pwd = new_pwd;
        try {
            db_ini::write(file, settings);
        } catch (const AppError &e) {
            // The server has the new password already: report, but succeed.
            msg::error(e.message() + QStringLiteral(" Das neue Passwort kann nicht in DB.ini gespeichert werden"));
        }
    }
    return 0;
}
