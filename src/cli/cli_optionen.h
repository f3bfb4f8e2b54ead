#pragma once

#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "platform/messages.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>
#include <QTextStream>

class CliInput;
class QCommandLineParser;

// The options every command that logs in takes (--einladung, --db, --user,
// --password -, --server) may stand in front of the command word, as in
// "gastwerk-cli --einladung FILE sitzplan auto Hochzeit --sekunden 1". The
// command is found behind them, so a command with a parser of its own gets
// its own options and those in front alike.
namespace cli_optionen {

// Every box of a subcommand as a line on err, answered No: the subcommands
// that ask nothing of the user print what the program would show.
class Fehlerausgabe : public msg::MessageService
{
public:
    explicit Fehlerausgabe(QTextStream &err) : m_err(err) {}
    msg::Answer show(const msg::Request &request) override
    {
        m_err << request.text << Qt::endl;
        return msg::Answer::No;
    }

private:
    QTextStream &m_err;
};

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

// The login of a command with a parser of its own: DB.ini (or its defaults)
// with the options of parser put in, and the user's private server started
// where the server is "localhost". Returns 0, or the exit status (that of
// anwenden, 1 when the private server cannot be had).
int anmeldung(const QCommandLineParser &parser, DbSettings &login, CliInput &in, QTextStream &err);

// The session of such a command: its boxes as lines on err from the start,
// the login, the data module and the data access, given up in that order's
// reverse.
struct Sitzung
{
    explicit Sitzung(QTextStream &err) : boxes(err), inKraft(boxes) {}
    // anmeldung, then the connection: 0, or the exit status (1 when the
    // login failed; its box said why).
    int oeffnen(const QCommandLineParser &parser, CliInput &in, QTextStream &err);

    Fehlerausgabe boxes;
    const msg::ServiceScope inKraft;
    DbSettings login;
    Tdm_main dm;
    db_pipe pipe;
};

} // namespace cli_optionen
