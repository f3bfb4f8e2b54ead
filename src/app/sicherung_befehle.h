#pragma once

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;
class CommandHost;

// The backup and restore commands of the ribbon tab Tools (act_sichern,
// act_wiederherstellen), for the extended rights level only. They run the
// same core functions as gastwerk-cli sichern / wiederherstellen and show
// the same messages; a progress window lets the user cancel.
namespace sicherung_befehle {

inline constexpr int sichern_help_context = 130;
inline constexpr int wiederherstellen_help_context = 131;

void install(CommandHost &form);

// Asks for the file: a name to write for a backup (speichern), an existing
// file for a restore. Empty when the user cancels. Tests put a stand-in here
// that answers in the dialog's place.
using Dateiwahl = std::function<QString(QWidget *parent, bool speichern)>;
void setDateiwahl(Dateiwahl wahl);

// Called with the progress window while it is shown (tests and pictures).
using FortschrittSicht = std::function<void(QProgressDialog &window)>;
void setFortschrittSicht(FortschrittSicht sicht);

void act_sichernExecute(CommandHost &form);
void act_wiederherstellenExecute(CommandHost &form);

} // namespace sicherung_befehle
