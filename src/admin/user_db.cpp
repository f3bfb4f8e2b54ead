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

namespace {

QAtomicInt loginCounter;

// Logs in as user with pwd on a connection of its own, with the settings of
// the program's connection, and changes the account's password there.
void changeOnOwnLogin(const QString &user, const QString &old_pwd, const QString &new_pwd)
{
    if (!dm_main)
        throw DbError(QStringLiteral("Kein Datenmodul"));
    const QString name = QStringLiteral("user_db_%1").arg(loginCounter.fetchAndAddRelaxed(1));
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(dm_main->db_connection(), name);
        // Only the account counts: it may have no rights on any database yet.
        db.setDatabaseName(QString());
        db.setUserName(user);
        db.setPassword(old_pwd);
        if (!db.open()) {
            error = sql_util::errorText(db.lastError());
        } else {
            QSqlQuery query(db);
            bool backslashEscapes = true;
            if (query.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && query.next())
                backslashEscapes = !query.value(0).toString().contains(QLatin1String("NO_BACKSLASH_ESCAPES"));
            // MariaDB lets an account without the CREATE USER privilege change
            // its own password only through SET PASSWORD.
            if (!query.exec(user_sql::alter_current_password(new_pwd, backslashEscapes)) &&
                !query.exec(user_sql::set_current_password(new_pwd, backslashEscapes)))
                error = sql_util::errorText(query.lastError());
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw DbError(error);
}

} // namespace

int user_db::update_pwd(const QString &user, const QString &old_pwd, const QString &new_pwd)
{
    try {
        changeOnOwnLogin(user, old_pwd, new_pwd);
    } catch (const DbError &e) {
        msg::error(e.message() + QStringLiteral(" Das Passwort kann nicht geändert werden"));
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
