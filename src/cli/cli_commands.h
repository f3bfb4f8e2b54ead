#pragma once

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
// as the desktop program. Returns the process exit status.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err);
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in);
