#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli teilen ein|aus|status, einladen NAME, helfer liste|entfernen:
// sharing the private server with helpers on other computers.
int teilenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);
int einladenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);
int helferBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);
