#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli sitzplan auto|pdf: the seating program's automatic plan and
// its PDFs without a window. arguments start after "sitzplan".
int runSitzplanCli(const QStringList &arguments, QTextStream &out, QTextStream &err);
