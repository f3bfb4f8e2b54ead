#pragma once

class CommandHost;

// The commands that write guest lists to files: the address export, the
// birthday list and the XML export. Each asks for the selection, reads the
// rows through the window's db_pipe, asks for the file in the window's
// SaveDialog and writes the file completely or not at all.
namespace export_commands {

inline constexpr int help_export = 108;
inline constexpr int help_geb_liste = 111;
inline constexpr int help_xml = 112;

// Makes acm_export, acm_gebListe and acm_xml run the handlers below.
void install(CommandHost &form);

void act_exportExecute(CommandHost &form);
void act_geb_listeExecute(CommandHost &form);
void act_xmlExecute(CommandHost &form);

} // namespace export_commands
