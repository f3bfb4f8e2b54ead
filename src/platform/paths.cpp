/*
 * Looks up the user's base folders through QStandardPaths on each call and keeps no state.
 */
#include "paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString localAppDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(folder);
    return folder;
}

QString configFolder()
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/gastwerk");
    // Makes missing parents too, and an existing folder counts as success, so repeated calls do no
    // harm.
    QDir().mkpath(folder);
    return folder;
}

} // namespace platform
