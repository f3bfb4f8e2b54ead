#include "user_sql.h"

#include <cstdlib>

namespace user_sql {

namespace {

QString doubled(QString text, QChar quote, bool backslashes)
{
    if (backslashes)
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(quote, QString(2, quote));
    return quote + text + quote;
}

QString number(int value)
{
    // As a 64-bit value, so the smallest int has an absolute value too.
    return QString::number(std::llabs(static_cast<long long>(value)));
}

QString clauses(const Konto &k)
{
    return QLatin1String(" SET PASSWORD ") + literal(k.password) + QLatin1String(", DEFAULT ROLE ") +
           identifier(k.rolle.trimmed()) + QLatin1String(", SYSTEM USER NAME ") + literal(k.sys_name) +
           QLatin1String(", GROUP NAME ") + literal(k.grp_name) + QLatin1String(", UID ") + number(k.uid) +
           QLatin1String(", GID ") + number(k.gid) + QLatin1String(", DESCRIPTION ") + literal(k.beschrieb) +
           QLatin1String(", FIRST NAME ") + literal(k.vorname) + QLatin1String(", MIDDLE NAME ") + literal(k.m_name) +
           QLatin1String(", LAST NAME ") + literal(k.nachname) + QLatin1String(", ACTIVE");
}

} // namespace

QString identifier(const QString &name)
{
    return doubled(name, QLatin1Char('"'), true);
}

QString literal(const QString &text, bool backslashEscapes)
{
    return doubled(text, QLatin1Char('\''), backslashEscapes);
}

QString create_user(const Konto &konto)
{
    return QLatin1String("CREATE USER ") + identifier(konto.name) + clauses(konto);
}

QString alter_user(const Konto &konto)
{
    return QLatin1String("ALTER USER ") + identifier(konto.name) + clauses(konto);
}

QString drop_user(const QString &name)
{
    return QLatin1String("DROP USER ") + identifier(name);
}

QString set_active(const QString &name, bool aktiv)
{
    return QLatin1String("ALTER USER ") + identifier(name) +
           (aktiv ? QLatin1String(" SET ACTIVE") : QLatin1String(" SET INACTIVE"));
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
