#pragma once

#include <QStringList>
#include <QTextStream>

// The guest commands of gastwerk-cli: menue, antwort, zahlen, haushalt and
// export antworten. arguments start with the command's name.
class CliInput;

bool istGaesteBefehl(const QStringList &arguments);
int gaesteBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err, CliInput &in);
