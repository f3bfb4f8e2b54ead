#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli server start|stopp|status [--ordner DIR] [--schnell]: the
// user's private database server, the one the program starts itself.
// "start" prints the server's socket (for MYSQL_UNIX_PORT); "status" exits
// with 3 when the server is stopped. arguments start after "server".
int serverBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);
