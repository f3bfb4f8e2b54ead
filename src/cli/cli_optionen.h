#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QStringList>
#include <QTextStream>

class CliInput;
class QCommandLineParser;
struct DbSettings;

// The options every command that logs in takes (--einladung, --db, --user,
// --password -, --server) may stand in front of the command word, as in
// "gastwerk-cli --einladung FILE sitzplan auto Hochzeit --sekunden 1". The
// command is found behind them, so a command with a parser of its own gets
// its own options and those in front alike.
namespace cli_optionen {

struct Aufteilung
{
    // The options in front of the command, with their values.
    QStringList vorne;
    // The command word; empty when there is none (or an option in front is
    // not one of the above: the main parser then says what is wrong).
    QString befehl;
    // Everything behind the command word, unchanged.
    QStringList rest;
};

// arguments without the program's name.
Aufteilung aufteilen(const QStringList &arguments);

// The value of --einladung among options in front (empty: none), and the
// options without it.
QString einladung(const QStringList &vorne);
QStringList ohneEinladung(const QStringList &vorne);

// --user, --password, --server and --db, for a command's parser.
QList<QCommandLineOption> anmeldeoptionen();

// Puts those of parser that are set into settings; the password is read
// from in (without echo at a terminal). Returns 0, or the exit status 2 for
// a password written on the command line.
int anwenden(const QCommandLineParser &parser, DbSettings &settings, CliInput &in, QTextStream &err);

} // namespace cli_optionen
