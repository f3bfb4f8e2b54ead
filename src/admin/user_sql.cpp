/*
 * Builds the text of MariaDB account statements and leaves running them to the caller. Names and
 * passwords pass through one quoting helper, which identifier and literal call with different
 * quote characters. The account parameter of the statement builders is inserted as it stands, so
 * it has to be the finished text that account() returns, not a bare name.
 */
#include "user_sql.h"

namespace user_sql {

namespace {

// For a\'b with a single quote and backslashes true, the backslash step gives a\\'b, the quote
// step a\\''b, and the result is 'a\\''b'. Empty text gives just the two enclosing quotes.
QString doubled(QString text, QChar quote, bool backslashes)
{
    if (backslashes)
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(quote, QString(2, quote));
    return quote + text + quote;
}

} // namespace

QString identifier(const QString &name)
{
    return doubled(name, QLatin1Char('`'), false);
}

QString literal(const QString &text, bool backslashEscapes)
{
    return doubled(text, QLatin1Char('\''), backslashEscapes);
}

QString account(const QString &name, const QString &host)
{
    return identifier(name) + QLatin1Char('@') + identifier(host);
}

QString create_user(const QString &account, const QString &password, bool backslashEscapes)
{
    return QLatin1String("CREATE USER ") + account + QLatin1String(" IDENTIFIED BY ") +
           literal(password, backslashEscapes);
}

QString alter_user(const QString &account, const QString &password, bool backslashEscapes)
{
    QString sql = QLatin1String("ALTER USER ") + account;
    // Without the IDENTIFIED BY clause the server keeps the present password, so an empty one
    // means unchanged here.
    if (!password.isEmpty())
        sql += QLatin1String(" IDENTIFIED BY ") + literal(password, backslashEscapes);
    return sql + QLatin1String(" ACCOUNT UNLOCK");
}

QString drop_user(const QString &account)
{
    return QLatin1String("DROP USER ") + account;
}

QString set_active(const QString &account, bool aktiv)
{
    return QLatin1String("ALTER USER ") + account +
           (aktiv ? QLatin1String(" ACCOUNT UNLOCK") : QLatin1String(" ACCOUNT LOCK"));
}

QString grant_role(const QString &role, const QString &account)
{
    return QLatin1String("GRANT ") + identifier(role) + QLatin1String(" TO ") + account;
}

QString default_role(const QString &role, const QString &account)
{
    // NONE is a keyword and stays unquoted; in backticks it would name a role called NONE.
    return QLatin1String("SET DEFAULT ROLE ") + (role.isEmpty() ? QStringLiteral("NONE") : identifier(role)) +
           QLatin1String(" FOR ") + account;
}

QString alter_current_password(const QString &password, bool backslashEscapes)
{
    return QLatin1String("ALTER USER CURRENT_USER() IDENTIFIED BY ") + literal(password, backslashEscapes);
}

QString set_current_password(const QString &password, bool backslashEscapes)
{
    return QLatin1String("SET PASSWORD = PASSWORD(") + literal(password, backslashEscapes) + QLatin1Char(')');
}

} // namespace user_sql
