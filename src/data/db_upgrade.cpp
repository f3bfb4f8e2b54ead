#include "db_upgrade.h"

#include "db/main_dm.h"
#include "db_access.h"
#include "platform/messages.h"

#include "db/sql_util.h"

#include <QSqlError>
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
    // Procedures whose body changed: made again from the layout script, so
    // that an upgraded database runs the same code as a new one.
    std::initializer_list<const char *> prozeduren = {};
};

// A procedure's text as the layout script creates it, without the script's
// delimiter.
QString prozedurText(const char *name)
{
    const QString &skript = Tdm_main::scr_create_db;
    const qsizetype anfang = skript.indexOf(QStringLiteral("CREATE PROCEDURE `%1`").arg(QLatin1String(name)));
    const qsizetype ende = anfang < 0 ? -1 : skript.indexOf(QStringLiteral("END ;;"), anfang);
    if (ende < 0)
        throw DbError(QStringLiteral("Die Prozedur %1 fehlt im Aufbau der Datenbank.").arg(QLatin1String(name)));
    return skript.mid(anfang, ende + 3 - anfang);
}

// Sent as plain text: the server does not take routine bodies as prepared
// statements.
void direkt(const QString &sql)
{
    QSqlQuery query(connection());
    if (!query.exec(sql))
        throw sql_util::dbError(query.lastError());
}

// Postal codes are text: "04109" keeps its zero. Stored numbers become their
// digits unchanged; nobody can tell which of them lost a zero.
const Schritt schritte[] = {
    // The hand-over also puts a guest on the list of a second event.
    {"1.1.0.0", "1.2.0.0", {"alter table ort modify plz varchar(10) null default null"}, {"in_gastlist"}},
    // An earlier release adapted databases to 1.2.0.0 without the new
    // hand-over (guests reached the first event's list only) and made new
    // ones without its lock (two hand-overs at once listed a guest twice).
    {"1.2.0.0", "1.2.1.0", {}, {"in_gastlist"}},
    // A primary key on every table, for clusters that replicate rows by it;
    // the new columns are invisible, so every statement reads and writes the
    // tables as before.
    {"1.2.1.0",
     "1.2.5.0",
     {"alter table rolle add column if not exists rolle_pk int(10) unsigned not null auto_increment invisible "
      "primary key first",
      "alter table ordnung add column if not exists ordnung_pk int(10) unsigned not null auto_increment invisible "
      "primary key first",
      // A guest on an event's list twice (two hand-overs at once) keeps the
      // first row (lowest key); later copies go, with seats and wishes of the
      // seating plan made on those copies.
      "delete g from gast g join gast k on k.fest_fk = g.fest_fk and k.person_fk = g.person_fk "
      "and k.gast_pk < g.gast_pk",
      "alter table gast add unique key if not exists gast_fest_person (fest_fk, person_fk)"},
     {"in_gastlist"}},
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
            for (const char *name : s.prozeduren) {
                // Replaced in one statement: the procedure never goes missing,
                // and the rights given on it stay.
                direkt(QStringLiteral("CREATE OR REPLACE") + prozedurText(name).mid(6));
            }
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
