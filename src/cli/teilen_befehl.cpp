#include "teilen_befehl.h"

#include "data/helfer.h"
#include "db/db_ini.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QCommandLineParser>

namespace {

const QCommandLineOption folderOption(QStringLiteral("ordner"), QStringLiteral("Ordner des eigenen Servers"),
                                      QStringLiteral("ordner"));
const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Datenbank statt der aus DB.ini"),
                                  QStringLiteral("name"));

// Parses; 0 to go on, else the exit status (help shown or error).
int parse(QCommandLineParser &parser, const QString &command, const QStringList &arguments, QTextStream &out,
          QTextStream &err)
{
    parser.addHelpOption();
    parser.addOption(folderOption);
    if (!parser.parse(QStringList{QStringLiteral("gastwerk-cli ") + command} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return -1;
    }
    return 0;
}

QString folderOf(const QCommandLineParser &parser)
{
    return parser.isSet(folderOption) ? parser.value(folderOption) : private_server::defaultFolder();
}

// A helper's installation (DB.ini through an invitation) has no private
// server to share or to keep helpers on; with --ordner the folder is named.
bool helferRefused(const QCommandLineParser &parser, QTextStream &err)
{
    if (parser.isSet(folderOption))
        return false;
    const QString server = helfer::eingeladenZu(db_ini::fileName());
    if (server.isEmpty())
        return false;
    err << helfer::nurFuerDenGastgeber(server) << Qt::endl;
    return true;
}

QString schemaOf(const QCommandLineParser &parser)
{
    return parser.isSet(dbOption) ? parser.value(dbOption) : db_ini::readOrDefaults(db_ini::fileName()).name;
}

} // namespace

int teilenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Die Datenbank mit Helfern an anderen Computern teilen\n\n"
                       "  teilen ein      der eigene Server hört auch im Netzwerk, nur verschlüsselt (TLS)\n"
                       "  teilen aus      wieder nur für diesen Computer\n"
                       "  teilen status   zeigt Adresse und Port (Status 3: nicht geteilt)"));
    const QCommandLineOption addressOption(QStringLiteral("adresse"),
                                           QStringLiteral("Netzwerkadresse (Vorgabe: die dieses Computers im Netz)"),
                                           QStringLiteral("adresse"));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("Port (Vorgabe: 3306 oder der nächste freie)"), QStringLiteral("n"));
    const QCommandLineOption fastOption(QStringLiteral("schnell"), QStringLiteral("nur für Testserver"));
    parser.addOptions({addressOption, portOption, fastOption});
    parser.addPositionalArgument(QStringLiteral("aktion"), QStringLiteral("ein, aus oder status"));
    if (const int status = parse(parser, QStringLiteral("teilen"), arguments, out, err))
        return status < 0 ? 0 : status;
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    if (positional.size() != 1 ||
        !QStringList{QStringLiteral("ein"), QStringLiteral("aus"), QStringLiteral("status")}.contains(action) ||
        (action != QLatin1String("ein") && (parser.isSet(addressOption) || parser.isSet(portOption)))) {
        err << parser.helpText();
        return 2;
    }
    if (action != QLatin1String("status") && helferRefused(parser, err))
        return 1;
    private_server::Options options;
    options.folder = folderOf(parser);
    options.fast = parser.isSet(fastOption);

    if (action == QLatin1String("status")) {
        const std::optional<sharing::Address> shared = sharing::current(options.folder);
        if (shared && private_server::isRunning(options.folder) && sharing::listens(shared->address, shared->port)) {
            out << QStringLiteral("geteilt: %1 Port %2").arg(shared->address).arg(shared->port) << Qt::endl;
            return 0;
        }
        out << QStringLiteral("nicht geteilt") << Qt::endl;
        return 3;
    }
    if (action == QLatin1String("aus")) {
        const sharing::Outcome outcome = sharing::disable(options);
        if (!outcome.ok) {
            err << outcome.message << Qt::endl;
            return 1;
        }
        out << QStringLiteral("Nicht mehr geteilt: der Server ist nur noch auf diesem Computer erreichbar.")
            << Qt::endl;
        return 0;
    }
    int port = 0;
    if (parser.isSet(portOption)) {
        bool ok = false;
        port = parser.value(portOption).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            err << QStringLiteral("--port erwartet eine Zahl von 1 bis 65535.") << Qt::endl;
            return 2;
        }
    }
    sharing::Outcome outcome = sharing::enable(options, parser.value(addressOption), port);
    // Helpers invited by an earlier version may hold rights no level has.
    if (outcome.ok && !helfer::absichernIn(options.folder, &outcome.message))
        outcome.ok = false;
    if (!outcome.ok) {
        err << outcome.message << Qt::endl;
        return 1;
    }
    out << QStringLiteral("geteilt: %1 Port %2").arg(outcome.address.address).arg(outcome.address.port) << Qt::endl;
    return 0;
}

int einladenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Einen Helfer einladen: legt sein Konto an und schreibt die Einladung, die er mit "
                       "\"Einladung öffnen…\" (oder gastwerk-cli --einladung DATEI) öffnet."));
    const QCommandLineOption levelOption(QStringLiteral("recht"), QStringLiteral("LESEN, SCHREIBEN oder ERWEITERT"),
                                         QStringLiteral("recht"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("die Einladungsdatei"), QStringLiteral("datei"));
    const QCommandLineOption othersOption(
        QStringLiteral("weitere-server"),
        QStringLiteral("die anderen Server des Clusters, mit Komma getrennt (etwa db2,db3:3307); die Einladung nennt "
                       "sie nach der geteilten Adresse"),
        QStringLiteral("liste"));
    parser.addOptions({levelOption, outputOption, dbOption, othersOption});
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("Name des Helfers"));
    if (const int status = parse(parser, QStringLiteral("einladen"), arguments, out, err))
        return status < 0 ? 0 : status;
    if (parser.positionalArguments().size() != 1 || !parser.isSet(levelOption) || !parser.isSet(outputOption)) {
        err << parser.helpText();
        return 2;
    }
    if (helferRefused(parser, err))
        return 1;
    helfer::Invitation invitation;
    QString error;
    if (!helfer::einladenInDatei(folderOf(parser), schemaOf(parser), parser.positionalArguments().constFirst(),
                                 parser.value(levelOption), parser.value(outputOption), &invitation, &error,
                                 parser.value(othersOption))) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Eingeladen: %1 (%2). Geben Sie die Datei %3 nur dieser Person, am besten auf einem "
                          "USB-Stick oder persönlich, nicht per offener E-Mail: sie enthält das Passwort.")
               .arg(invitation.user, invitation.recht, parser.value(outputOption))
        << Qt::endl;
    return 0;
}

int helferBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Die eingeladenen Helfer\n\n"
                                                    "  helfer liste            Name und Recht je Zeile\n"
                                                    "  helfer entfernen NAME   Konto, Rechte und Zeile in rolle"));
    parser.addOption(dbOption);
    parser.addPositionalArgument(QStringLiteral("aktion"), QStringLiteral("liste oder entfernen NAME"));
    if (const int status = parse(parser, QStringLiteral("helfer"), arguments, out, err))
        return status < 0 ? 0 : status;
    const QStringList positional = parser.positionalArguments();
    const bool list = positional.value(0) == QLatin1String("liste") && positional.size() == 1;
    const bool remove = positional.value(0) == QLatin1String("entfernen") && positional.size() == 2;
    if (!list && !remove) {
        err << parser.helpText();
        return 2;
    }
    if (helferRefused(parser, err))
        return 1;
    if (!private_server::isRunning(folderOf(parser))) {
        private_server::Options options;
        options.folder = folderOf(parser);
        const private_server::Outcome started = private_server::start(options);
        if (!started.ok()) {
            err << started.message << Qt::endl;
            return 1;
        }
    }
    helfer::Verwalter verwalter(folderOf(parser));
    if (!verwalter.ok()) {
        err << verwalter.error() << Qt::endl;
        return 1;
    }
    QString error;
    if (list) {
        const QList<helfer::Helper> helpers = helfer::liste(verwalter.db(), schemaOf(parser), &error);
        if (!error.isEmpty()) {
            err << error << Qt::endl;
            return 1;
        }
        for (const helfer::Helper &helper : helpers)
            out << helper.user << '\t' << helper.recht << Qt::endl;
        return 0;
    }
    if (!helfer::entfernen(verwalter.db(), schemaOf(parser), positional.at(1), &error)) {
        err << error << Qt::endl;
        return 1;
    }
    out << QStringLiteral("Helfer %1 entfernt.").arg(positional.at(1)) << Qt::endl;
    return 0;
}
