/*
 * Translates one action word and its options into calls on private_server and their outcomes into
 * text and an exit status. The command line is checked completely before the server is touched,
 * and a senseless one ends with 2. Each action then has its own branch and return; stopping is
 * what remains after the other two.
 */
#include "server_befehl.h"

#include "platform/private_server.h"

#include <QCommandLineParser>

int serverBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Der eigene Datenbankserver\n\n"
                       "  server start    startet ihn, falls er nicht läuft, und zeigt seinen Socket\n"
                       "  server stopp    beendet ihn sauber\n"
                       "  server status   zeigt, ob er läuft (Status 3: gestoppt)"));
    parser.addHelpOption();
    const QCommandLineOption folderOption(
        QStringLiteral("ordner"), QStringLiteral("Ordner des Servers statt %1").arg(private_server::defaultFolder()),
        QStringLiteral("ordner"));
    const QCommandLineOption fastOption(
        QStringLiteral("schnell"),
        QStringLiteral("nur für Testserver: die letzte Sekunde an Änderungen kann bei Stromausfall verloren gehen"));
    parser.addOptions({folderOption, fastOption});
    parser.addPositionalArgument(QStringLiteral("aktion"), QStringLiteral("start, stopp oder status"));
    // parse() leaves errors and help to this function, where process() would end the program
    // itself. It expects a program name as the first entry, hence the one put in front.
    if (!parser.parse(QStringList{QStringLiteral("gastwerk-cli server")} + arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    // Asked before the action is checked, so --help works without one and ends with 0.
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.value(0);
    // "start" has to stay first: the check below allows --schnell only with actions[0]. "stop" is
    // accepted as a second spelling of "stopp".
    const QStringList actions{QStringLiteral("start"), QStringLiteral("stopp"), QStringLiteral("stop"),
                              QStringLiteral("status")};
    if (positional.size() != 1 || !actions.contains(action) || (parser.isSet(fastOption) && action != actions[0])) {
        err << parser.helpText();
        return 2;
    }
    private_server::Options options;
    // Without --ordner the folder keeps the default of Options, and all three actions use the same
    // one.
    if (parser.isSet(folderOption))
        options.folder = parser.value(folderOption);
    options.fast = parser.isSet(fastOption);
    const private_server::Place place{options.folder};

    if (action == QLatin1String("start")) {
        const private_server::Outcome outcome = private_server::start(options);
        if (!outcome.ok()) {
            err << outcome.message << Qt::endl;
            if (!outcome.details.isEmpty())
                err << outcome.details << Qt::endl;
            return 1;
        }
        // Only the socket goes to out, so a script can take the line as it is.
        out << outcome.socket << Qt::endl;
        return 0;
    }
    if (action == QLatin1String("status")) {
        // Both must hold: a server that runs but does not answer on its socket is reported as
        // stopped, with status 3.
        if (private_server::isRunning(options.folder) && private_server::answers(place.socket())) {
            out << QStringLiteral("läuft: ") << place.socket() << Qt::endl;
            return 0;
        }
        out << QStringLiteral("gestoppt") << Qt::endl;
        return 3;
    }
    // Asked before stop(), because afterwards the two closing messages could no longer be told
    // apart. Stopping a server that was not running ends with 0 as long as stop() reports no
    // failure.
    const bool running = private_server::isRunning(options.folder);
    const private_server::Outcome outcome = private_server::stop(options.folder);
    if (!outcome.ok()) {
        err << outcome.message << Qt::endl;
        if (!outcome.details.isEmpty())
            err << outcome.details << Qt::endl;
        return 1;
    }
    out << (running ? QStringLiteral("Datenbankserver beendet.") : QStringLiteral("Datenbankserver lief nicht."))
        << Qt::endl;
    return 0;
}
