#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// gastwerk-cli import: reads a guest file, shows what the import does and
// writes it in one transaction, on the open connection of dm_main.
namespace import_befehl {

struct Optionen
{
    QString datei;
    QStringList feste;   // event names every guest gets
    QString zuordnung;   // mapping file; empty: recognised from the headings
    QString duplikate;   // ueberspringen (default), importieren, ergaenzen
    QChar trenner;       // a CSV file's separator; null: detected
    bool neu_anlegen = false;
    bool probe = false;
    bool haushalte = false; // form the households the import proposes
};

// 0 after the import (or a probe that would succeed), 1 after a refusal;
// nothing is written then.
int ausfuehren(const Optionen &optionen, QTextStream &out, QTextStream &err);

} // namespace import_befehl
