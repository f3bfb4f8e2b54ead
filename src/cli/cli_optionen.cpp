#include "cli_optionen.h"

#include "cli/cli_commands.h"
#include "db/db_ini.h"
#include "platform/private_server.h"

#include <QCommandLineParser>

namespace cli_optionen {
namespace {

const QStringList &mitWert()
{
    static const QStringList names{QStringLiteral("einladung"), QStringLiteral("db"), QStringLiteral("user"),
                                   QStringLiteral("password"), QStringLiteral("server")};
    return names;
}

// "--db" or "-db" (QCommandLineParser takes both for long names); the part
// before '=' of "--db=x".
QString nameOf(const QString &argument)
{
    QString name = argument;
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name.section(QLatin1Char('='), 0, 0);
}

} // namespace

Aufteilung aufteilen(const QStringList &arguments)
{
    Aufteilung teile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            teile.befehl = argument;
            teile.rest = arguments.mid(i + 1);
            return teile;
        }
        if (argument == QLatin1String("--") || !mitWert().contains(nameOf(argument))) {
            teile.rest = arguments.mid(i);
            return teile;
        }
        teile.vorne << argument;
        if (!argument.contains(QLatin1Char('=')) && i + 1 < arguments.size())
            teile.vorne << arguments.at(++i);
    }
    return teile;
}

QString einladung(const QStringList &vorne)
{
    QString file;
    for (qsizetype i = 0; i < vorne.size(); ++i) {
        if (nameOf(vorne.at(i)) != QLatin1String("einladung"))
            continue;
        if (vorne.at(i).contains(QLatin1Char('=')))
            file = vorne.at(i).section(QLatin1Char('='), 1);
        else
            file = vorne.value(++i);
    }
    return file;
}

QStringList ohneEinladung(const QStringList &vorne)
{
    QStringList left;
    for (qsizetype i = 0; i < vorne.size(); ++i) {
        if (nameOf(vorne.at(i)) == QLatin1String("einladung")) {
            if (!vorne.at(i).contains(QLatin1Char('=')))
                ++i;
            continue;
        }
        left << vorne.at(i);
    }
    return left;
}

QList<QCommandLineOption> anmeldeoptionen()
{
    return {QCommandLineOption(QStringLiteral("user"), QStringLiteral("Datenbankbenutzer"), QStringLiteral("name")),
            // A password on the command line is visible to every user in the
            // process list, so only '-' is taken: it is then read without echo.
            QCommandLineOption(QStringLiteral("password"),
                               QStringLiteral("'-' liest das Passwort ohne Echo vom Terminal oder aus der "
                                              "Standardeingabe"),
                               QStringLiteral("-")),
            QCommandLineOption(QStringLiteral("server"), QStringLiteral("Server"), QStringLiteral("host")),
            QCommandLineOption(QStringLiteral("db"), QStringLiteral("Datenbank statt der aus DB.ini"),
                               QStringLiteral("name"))};
}

int anwenden(const QCommandLineParser &parser, DbSettings &settings, CliInput &in, QTextStream &err)
{
    if (parser.isSet(QStringLiteral("user")))
        settings.user = parser.value(QStringLiteral("user"));
    if (parser.isSet(QStringLiteral("password"))) {
        if (parser.value(QStringLiteral("password")) != QLatin1String("-")) {
            err << QStringLiteral("Das Passwort wird nicht auf der Befehlszeile angenommen, dort sieht es jeder "
                                  "Benutzer in der Prozessliste. --password - liest es ohne Echo vom Terminal "
                                  "oder aus der Standardeingabe.")
                << Qt::endl;
            return 2;
        }
        if (in.isTerminal())
            err << "Passwort: " << Qt::flush;
        settings.pwd = in.readLine(false);
    }
    if (parser.isSet(QStringLiteral("server"))) {
        // Checked as the connection dialog checks it: one server or a
        // cluster's list, entries trimmed.
        QString error;
        const std::optional<QString> servers = db_ini::serverListe(parser.value(QStringLiteral("server")), &error);
        if (!servers) {
            err << QStringLiteral("--server: ") << error << Qt::endl;
            return 2;
        }
        settings.server = *servers;
    }
    if (parser.isSet(QStringLiteral("db")))
        settings.name = parser.value(QStringLiteral("db"));
    return 0;
}

int anmeldung(const QCommandLineParser &parser, DbSettings &login, CliInput &in, QTextStream &err)
{
    login = db_ini::readOrDefaults(db_ini::fileName());
    if (const int status = anwenden(parser, login, in, err))
        return status;
    return private_server::prepareConnection(login.server) ? 0 : 1;
}

int Sitzung::oeffnen(const QCommandLineParser &parser, CliInput &in, QTextStream &err)
{
    if (const int status = anmeldung(parser, login, in, err))
        return status;
    return pipe.open_plus(login.user, login.pwd, login.name, login.server) != 0 ? 1 : 0;
}

} // namespace cli_optionen
