#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli sitzplan auto|pdf: the seating program's automatic plan and
// its PDFs without a window. arguments start after "sitzplan"; --user,
// --password - (read from in), --server and --db log in as for the other
// commands.
class CliInput;
int runSitzplanCli(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in);
