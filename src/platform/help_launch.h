#pragma once

#include <QString>

// How a help request reaches the Windows help viewer "hh": the compiled help
// file in the working directory, opened at a numeric topic. Other platforms
// show the pages in the program's own viewer (app/app_help.h) and never run
// this; the mapping stays here so that a Windows build starts hh with it.
namespace help_launch {

inline const QString program = QStringLiteral("hh");
inline const QString help_file = QStringLiteral("gastwerk_hilfe.chm");

// "-mapid " + context in decimal digits + " .\gastwerk_hilfe.chm".
QString parameters(int context);

} // namespace help_launch
