#pragma once

#include <QString>

// The account statements of the user administration on MariaDB, built as
// text because the server takes no parameters in them. Every name and text
// given is written so that nothing in it can end the quoting: account, host
// and role go as backtick identifiers (a backtick doubled, a backslash a
// plain character there), the password as a string literal with its single
// quotes doubled and, where the session reads backslash escapes, its
// backslashes too.
namespace user_sql {

// `name` as a quoted identifier.
QString identifier(const QString &name);
// 'text' as a string literal for a server that reads backslash escapes;
// with backslashEscapes false only the single quotes are doubled.
QString literal(const QString &text, bool backslashEscapes = true);
// `name`@`host`: one account of the server.
QString account(const QString &name, const QString &host);

// The host an account gets when none is given: from anywhere, as the
// accounts made for helpers.
inline const QString defaultHost = QStringLiteral("%");

// The values of the create/change dialog. MariaDB keeps of them the name,
// the host (shown as system name), the password and the default role (shown
// as group name); the program keeps the level (rolle) in its table rolle.
// Numbers, person names and the description have no place on the server.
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

// CREATE USER, unlocked, with its password.
QString create_user(const QString &account, const QString &password, bool backslashEscapes);
// ALTER USER ... ACCOUNT UNLOCK, with a new password unless password is empty.
QString alter_user(const QString &account, const QString &password, bool backslashEscapes);
QString drop_user(const QString &account);
// ACCOUNT UNLOCK (aktiv) or ACCOUNT LOCK.
QString set_active(const QString &account, bool aktiv);
QString grant_role(const QString &role, const QString &account);
// SET DEFAULT ROLE role FOR account; an empty role gives NONE.
QString default_role(const QString &role, const QString &account);

// Changes the password of the logged-in account on this MariaDB server.
QString alter_current_password(const QString &password, bool backslashEscapes);
// The same for an account that may not alter users.
QString set_current_password(const QString &password, bool backslashEscapes);

} // namespace user_sql
