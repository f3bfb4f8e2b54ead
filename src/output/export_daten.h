#pragma once

#include <QStringList>

// The rows of the address export, one list per column, entry i of every
// list describing row i. Filled by db_pipe::export_person, written by the
// text and XML writers.
struct ExportListen
{
    QStringList stimme; // event name
    QStringList name;
    QStringList vorname;
    QStringList str_name;
    QStringList haus_nr;
    QStringList adr_zusatz;
    QStringList plz;
    QStringList ortname;
    QStringList nummer_art; // name of the number kind
    QStringList nummer;     // the contact number or address
    QStringList anrede;
    QStringList eingeladen; // "ja"/"nein"
    QStringList versendet;
    QStringList verdankt;
    QStringList geantwortet;

    qsizetype size() const { return name.size(); }
};

// The rows of the birthday list, filled by db_pipe::geburtstag_liste.
struct GeburtstagListen
{
    QStringList name;
    QStringList vorname;
    QStringList geburtsdatum; // dd.MM.yyyy
    QStringList alter;

    qsizetype size() const { return name.size(); }
};
