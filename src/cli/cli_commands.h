#pragma once

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

// Where passwords and answers come from: the terminal (read without echo
// where asked) or, in scripts, standard input.
class CliInput
{
public:
    virtual ~CliInput() = default;
    virtual bool isTerminal() const;
    virtual QString readLine(bool echo);
};

// gastwerk-cli: administrator commands on the same core and the same DB.ini
// as the desktop program. Returns the process exit status: 0, 1 when the
// database or a file refused, 2 for a command line that makes no sense.
// "export ... -o -" writes its bytes to binaryOut (unchanged, unlike out).
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *binaryOut = nullptr);
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in,
           QIODevice *binaryOut = nullptr);

// For the subcommands: asks question on err and reads the answer from in;
// true for "j" or "ja". Asked before a step that deletes guests; a script (no
// terminal) has said so with --yes or does not get there.
bool confirmed(const QString &question, QTextStream &err, CliInput &in);
