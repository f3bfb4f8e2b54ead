#include "datenbank_befehle.h"

#include "admin/user_db.h"
#include "cli/cli_commands.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "db/db_ini.h"
#include "db/sicherung.h"
#include "platform/sharing.h"

#include <QStringList>

namespace datenbank_befehle {

int sichern(db_pipe &pipe, const DbSettings &settings, const QString &file, QTextStream &out, QTextStream &err)
{
    // Logging in first gives the program's own message for a wrong password
    // or a missing database.
    if (pipe.open_plus(settings.user, settings.pwd, settings.name, settings.server) != 0)
        return 1;
    pipe.close_db();
    QString error;
    if (!sicherung::sichern(settings, settings.name, file, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::gesichert(settings.name, file) << Qt::endl;
    return 0;
}

int wiederherstellen(const DbSettings &settings, const QString &file, Ersetzen ersetzen, QTextStream &out,
                     QTextStream &err, CliInput &in)
{
    const QString &schema = settings.name;
    // Nothing is asked or touched for a file that cannot be played back.
    QString error;
    sicherung::Ziel ziel;
    if (!sicherung::vorbereiten(file, &error) || !sicherung::ziel(settings, schema, &ziel, &error)) {
        err << error << QStringLiteral(" Nichts wiederhergestellt, die Datenbank %1 ist unverändert.").arg(schema)
            << Qt::endl;
        return 1;
    }
    // What restores killed half-way left behind is named at the next one;
    // at a terminal the user may have it removed now.
    QList<sicherung::Rest> reste;
    if (sicherung::reste(settings, schema, &reste, &error) && !reste.isEmpty()) {
        if (in.isTerminal() && confirmed(sicherung::resteFrage(reste), err, in)) {
            QList<sicherung::Rest> entfernt;
            if (sicherung::aufraeumen(settings, schema, &entfernt, &error))
                err << sicherung::resteEntfernt(entfernt) << Qt::endl;
            else
                err << error << Qt::endl;
        } else {
            err << sicherung::resteHinweis(reste) << QStringLiteral(" gastwerk-cli aufraeumen entfernt sie.")
                << Qt::endl;
        }
    }
    if (ziel.objekte > 0) {
        if (ersetzen == Ersetzen::nein) {
            err << sicherung::nichtLeer(schema) << Qt::endl;
            return 1;
        }
        if (ersetzen == Ersetzen::nachFrage && !confirmed(sicherung::ersetzenFrage(schema, ziel.gaeste), err, in)) {
            err << sicherung::abgebrochen() << Qt::endl;
            return 1;
        }
    }
    if (!sicherung::wiederherstellen(settings, schema, file, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::wiederhergestellt(schema, file) << Qt::endl;
    return 0;
}

int aufraeumen(const DbSettings &settings, QTextStream &out, QTextStream &err)
{
    QString error;
    QList<sicherung::Rest> entfernt;
    if (!sicherung::aufraeumen(settings, settings.name, &entfernt, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << sicherung::resteEntfernt(entfernt) << Qt::endl;
    return 0;
}

int anlegen(db_pipe &pipe, const DbSettings &settings, const QString &schema, bool force, bool ja, CliInput &in,
            QTextStream &out, QTextStream &err)
{
    if (pipe.open_min(settings.user, settings.pwd, settings.server) != 0)
        return 1;
    if (pipe.exist_schema(schema)) {
        if (!force) {
            err << QStringLiteral("Datenbank %1 existiert bereits (--force legt sie neu an und löscht dabei "
                                  "alle Gäste darin).")
                       .arg(schema)
                << Qt::endl;
            return 1;
        }
        if (in.isTerminal() && !ja &&
            !confirmed(QStringLiteral("Datenbank %1 neu anlegen? Alle Gäste darin werden gelöscht.").arg(schema), err,
                       in)) {
            err << QStringLiteral("Abgebrochen, nichts geändert.") << Qt::endl;
            return 1;
        }
    }
    pipe.create_db(schema);
    out << QStringLiteral("Datenbank %1 angelegt.").arg(schema) << Qt::endl;
    pipe.close_db();
    return 0;
}

int anpassen(db_pipe &pipe, const QString &schema, QTextStream &out, QTextStream &err)
{
    const QStringList due = db_upgrade::schritte_ab(db_upgrade::db_version());
    const db_upgrade::Ergebnis e = db_upgrade::ausfuehren();
    pipe.close_db();
    // Rows renamed for a new key are told also when a later step failed.
    for (const QString &h : e.hinweise)
        out << h << Qt::endl;
    if (!e.ok) {
        err << e.fehler << QStringLiteral(" Die Datenbank kann nicht angepasst werden.") << Qt::endl;
        if (e.nach != e.von)
            err << QStringLiteral("Angepasst bis Aufbau %1.").arg(e.nach) << Qt::endl;
        return 1;
    }
    if (due.isEmpty() && e.von != db_upgrade::aktuelle_version()) {
        err << QStringLiteral("Datenbank %1 hat den unbekannten Aufbau \"%2\"; nichts geändert.").arg(schema, e.von)
            << Qt::endl;
        return 1;
    }
    if (e.von == e.nach)
        out << QStringLiteral("Datenbank %1 hat bereits den Aufbau %2.").arg(schema, e.nach) << Qt::endl;
    else
        out << QStringLiteral("Datenbank %1 von Aufbau %2 auf %3 angepasst.").arg(schema, e.von, e.nach) << Qt::endl;
    return 0;
}

int passwort(db_pipe &pipe, const DbSettings &settings, CliInput &in, QTextStream &out, QTextStream &err)
{
    // Asked, never taken from the command line: the old one (a wrong
    // one changes nothing), the new one twice.
    auto ask = [&](const QString &prompt) {
        if (in.isTerminal())
            err << prompt << Qt::flush;
        const QString text = in.readLine(false);
        if (in.isTerminal())
            err << Qt::endl;
        return text;
    };
    const QString alt = ask(QStringLiteral("Bisheriges Passwort: "));
    const QString neu = ask(QStringLiteral("Neues Passwort: "));
    const QString wieder = ask(QStringLiteral("Neues Passwort wiederholen: "));
    if (neu != wieder || neu.isEmpty()) {
        err << (neu.isEmpty() ? QStringLiteral("Ein leeres Passwort wird nicht angenommen.")
                              : QStringLiteral("Das Passwort wurde falsch bestätigt"))
            << Qt::endl;
        return 1;
    }
    // The server and DB.ini (when it holds this user) change together,
    // so the next start logs in with the new one.
    const int changed = user_db().update_pwd(settings.user, alt, neu);
    pipe.close_db();
    if (changed < 0)
        return 1;
    out << QStringLiteral("Das Passwort von %1 ist geändert.").arg(settings.user) << Qt::endl;
    if (!sharing::caFor(settings.server).isEmpty())
        out << QStringLiteral("Die Einladung gilt damit nicht mehr: für einen weiteren Computer bitten Sie "
                              "um eine neue.")
            << Qt::endl;
    return 0;
}

void pruefen(db_pipe &pipe, const DbSettings &settings, QTextStream &out)
{
    for (const QString &line : pipe.get_system())
        out << line << Qt::endl;
    out << QStringLiteral("Programmversion: ") << pipe.get_prog_ver() << Qt::endl;
    out << QStringLiteral("Datenbankversion: ") << pipe.get_db_ver() << Qt::endl;
    out << QStringLiteral("Rechte: ") << pipe.get_rollename(settings.user) << Qt::endl;
    pipe.close_db();
}

} // namespace datenbank_befehle
