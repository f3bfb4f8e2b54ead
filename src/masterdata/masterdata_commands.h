#pragma once

class CommandHost;

// The guest search, the deletion of a guest and the four master-data
// editors. Every dialog runs through the dialog service (dlg::run).
namespace masterdata_commands {

// The help topic of the question before a guest is deleted.
inline constexpr int help_loeschen_frage = 18;

// Makes acm_suchen, acm_loeschen, acm_stimme, acm_nummer, acm_anrede and
// acm_ort run the handlers below.
void install(CommandHost &form);

// Search text, result list, then the chosen guest's card.
void act_suchenExecute(CommandHost &form);
// The guests with their events; the chosen one is deleted after a confirmation.
void act_loeschenExecute(CommandHost &form);
// Each editor runs modally; afterwards the window's connection is closed
// and opened again, so every lookup reads the tables as they are now.
void act_stimmeExecute(CommandHost &form);
void act_nummerExecute(CommandHost &form);
void act_anredeExecute(CommandHost &form);
void atc_ortExecute(CommandHost &form);

} // namespace masterdata_commands
