#pragma once

class CommandHost;

namespace command_groups {

// Connects every command group to host's actions, in one fixed order (the
// report group adds its stationery commands to host's command bar).
void install(CommandHost &host);

} // namespace command_groups
