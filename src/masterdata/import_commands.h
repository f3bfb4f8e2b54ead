#pragma once

#include <QString>

#include <functional>

class CommandHost;
class QWidget;

// The command that imports a guest file through Tdlg_import.
namespace import_commands {

// The file to import: the platform's open dialog unless a test answers in
// its place (an empty text: the user cancelled).
using Auswahl = std::function<QString(QWidget *parent)>;
void setAuswahl(Auswahl auswahl);

void install(CommandHost &form);
void act_importExecute(CommandHost &form);

} // namespace import_commands
