#pragma once

#include <QString>

namespace platform {

// The user's local application-data folder: where DB.ini lies
// ($XDG_DATA_HOME, usually ~/.local/share). Created when missing.
QString localAppDataFolder();

// The folder for per-user configuration of Gastwerk ($XDG_CONFIG_HOME/gastwerk).
// Created when missing.
QString configFolder();

} // namespace platform
