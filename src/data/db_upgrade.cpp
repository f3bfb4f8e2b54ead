#include "db_upgrade.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "platform/messages.h"

#include <QSqlQuery>

using namespace db_access;

namespace db_upgrade {

namespace {

struct Schritt
{
    const char *von;
    const char *nach;
    // Each statement may run a second time on a database where it ran
    // before: the server commits every layout change on its own, so a step
    // cut short is simply run again.
    std::initializer_list<const char *> statements;
};

// Postal codes are text: "04109" keeps its zero. Stored numbers become their
// digits unchanged; nobody can tell which of them lost a zero.
const Schritt schritte[] = {
    {"1.1.0.0", "1.2.0.0", {"alter table ort modify plz varchar(10) null default null"}},
};

} // namespace

QString aktuelle_version()
{
    return QString::fromLatin1(std::end(schritte)[-1].nach);
}

QString db_version()
{
    QSqlQuery query = prepare(Tdm_main::qry_version);
    query.bindValue(QStringLiteral(":ver"), QStringLiteral("ver_db"));
    exec(query);
    return query.next() ? text(query, QStringLiteral("recht")).trimmed() : QString();
}

QStringList schritte_ab(const QString &version)
{
    QStringList result;
    QString stand = version;
    for (const Schritt &s : schritte) {
        if (stand == QLatin1String(s.von)) {
            stand = QLatin1String(s.nach);
            result << stand;
        }
    }
    return result;
}

Ergebnis ausfuehren()
{
    Ergebnis e;
    try {
        e.von = db_version();
        e.nach = e.von;
        for (const Schritt &s : schritte) {
            if (e.nach != QLatin1String(s.von))
                continue;
            for (const char *statement : s.statements)
                run(QString::fromUtf8(statement));
            Transaction transaction;
            QSqlQuery query = prepare(Tdm_main::qry_set_db_version);
            query.bindValue(QStringLiteral(":neu"), QLatin1String(s.nach));
            query.bindValue(QStringLiteral(":alt"), QLatin1String(s.von));
            exec(query);
            transaction.commit();
            e.nach = QLatin1String(s.nach);
        }
    } catch (const DbError &error) {
        e.ok = false;
        e.fehler = error.message();
    }
    return e;
}

bool beim_anmelden(const QString &rolle)
{
    // Only an administrator is asked; other levels work on the older layout
    // without a word (the postcodes then keep what the number column holds).
    if (rolle != QLatin1String("ERWEITERT"))
        return false;
    QString version;
    try {
        version = db_version();
    } catch (const DbError &error) {
        msg::error(error.message() + QStringLiteral(" Datenbankversion kann nicht ermittelt werden"));
        return false;
    }
    if (schritte_ab(version).isEmpty())
        return version == aktuelle_version();
    if (!msg::confirm(QStringLiteral("Die Datenbank hat den Aufbau %1, dieses Programm arbeitet mit %2. "
                                     "Soll die Datenbank jetzt angepasst werden?")
                          .arg(version, aktuelle_version())))
        return false;
    const Ergebnis e = ausfuehren();
    if (!e.ok) {
        msg::error(e.fehler + QStringLiteral(" Die Datenbank kann nicht angepasst werden."));
        return false;
    }
    msg::information(QStringLiteral("Die Datenbank wurde auf den Aufbau %1 angepasst.").arg(e.nach));
    return true;
}

} // namespace db_upgrade
