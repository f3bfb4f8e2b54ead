#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli: administrator commands on the same core and the same DB.ini
// as the desktop program. Returns the process exit status.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err);
