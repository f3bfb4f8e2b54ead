/*
 * Builds the argument string for hh: topic 132 gives "-mapid 132 .\gastwerk_hilfe.chm".
 */
#include "help_launch.h"

QString help_launch::parameters(int context)
{
    return QStringLiteral("-mapid ") + QString::number(context) + QStringLiteral(" .\\") + help_file;
}
