#pragma once

#include <QStringList>

// One row of the address export.
struct ExportZeile
{
    QString stimme; // event name
    QString name;
    QString vorname;
    QString str_name;
    QString haus_nr;
    QString adr_zusatz;
    QString plz;
    QString ortname;
    QString nummer_art; // name of the number kind
    QString nummer;     // the contact number or address
    QString anrede;
    QString eingeladen; // "ja"/"nein"
    QString versendet;
    QString verdankt;
    QString geantwortet;
};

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
    ExportZeile row(qsizetype i) const
    {
        return {stimme.at(i),     name.at(i),       vorname.at(i),   str_name.at(i),   haus_nr.at(i),
                adr_zusatz.at(i), plz.at(i),        ortname.at(i),   nummer_art.at(i), nummer.at(i),
                anrede.at(i),     eingeladen.at(i), versendet.at(i), verdankt.at(i),   geantwortet.at(i)};
    }
    void append(const ExportZeile &z)
    {
        stimme << z.stimme;
        name << z.name;
        vorname << z.vorname;
        str_name << z.str_name;
        haus_nr << z.haus_nr;
        adr_zusatz << z.adr_zusatz;
        plz << z.plz;
        ortname << z.ortname;
        nummer_art << z.nummer_art;
        nummer << z.nummer;
        anrede << z.anrede;
        eingeladen << z.eingeladen;
        versendet << z.versendet;
        verdankt << z.verdankt;
        geantwortet << z.geantwortet;
    }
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
