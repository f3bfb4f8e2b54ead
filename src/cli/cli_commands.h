#pragma once

#include <QIODevice>
#include <QStringList>
#include <QTextStream>

// gastwerk-cli: administrator commands on the same core and the same DB.ini
// as the desktop program. Returns the process exit status: 0, 1 when the
// database or a file refused, 2 for a command line that makes no sense.
// "export ... -o -" writes its bytes to binaryOut (unchanged, unlike out).
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *binaryOut = nullptr);
