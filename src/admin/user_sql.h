#pragma once

#include <QString>

// The account statements of the user administration, built as text because
// the server takes no parameters in them. Every name and text given is
// written so that nothing in it can end the quoting: double quotes and
// backslashes are doubled inside identifiers, single quotes and backslashes
// inside literals. Either reading of a backslash (as an escape or as a plain
// character) then keeps the value inside its quotes.
namespace user_sql {

// "name" as a quoted identifier.
QString identifier(const QString &name);
// 'text' as a string literal for a server that reads backslash escapes;
// with backslashEscapes false only the single quotes are doubled.
QString literal(const QString &text, bool backslashEscapes = true);

// The values of the create/alter statement, in the order they are written.
struct Konto
{
    QString name;
    QString password;
    QString rolle;
    QString sys_name;
    QString grp_name;
    int uid = 0;
    int gid = 0;
    QString beschrieb;
    QString vorname;
    QString m_name;
    QString nachname;
};

QString create_user(const Konto &konto);
QString alter_user(const Konto &konto);
QString drop_user(const QString &name);
QString set_active(const QString &name, bool aktiv);

// Changes the password of the logged-in account on this MariaDB server.
QString alter_current_password(const QString &password, bool backslashEscapes);
// The same for an account that may not alter users.
QString set_current_password(const QString &password, bool backslashEscapes);

} // namespace user_sql
