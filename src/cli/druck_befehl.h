#pragma once

#include <QStringList>
#include <QTextStream>

// gastwerk-cli bogen liste [SUCHE]: the label sheets (maker, number, size,
// grid, paper, description), tab-separated, found by maker and number.
// arguments start after "bogen".
int bogenBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);

// gastwerk-cli druck zeigen | druck einstellen [--absender TEXT] [--land LAND]
// [--versatz RECHTS,UNTEN]: the printing settings the program uses too.
int druckBefehl(const QStringList &arguments, QTextStream &out, QTextStream &err);
