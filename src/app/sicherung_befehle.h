#pragma once

class CommandHost;

// The backup and restore commands of the ribbon tab Tools (act_sichern,
// act_wiederherstellen), for the extended rights level only. They run the
// same core functions as gastwerk-cli sichern / wiederherstellen and show
// the same messages; a progress window lets the user cancel.
namespace sicherung_befehle {

inline constexpr int sichern_help_context = 130;
inline constexpr int wiederherstellen_help_context = 131;

void install(CommandHost &form);

void act_sichernExecute(CommandHost &form);
void act_wiederherstellenExecute(CommandHost &form);

} // namespace sicherung_befehle
