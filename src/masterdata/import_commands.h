#pragma once

class CommandHost;

// The command that imports a guest file through Tdlg_import.
namespace import_commands {

void install(CommandHost &form);
void act_importExecute(CommandHost &form);

} // namespace import_commands
