#pragma once

#include "output/export_dateien.h"
#include "output/id_liste.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

class CliInput;
class QCommandLineParser;
class QIODevice;
class db_pipe;

// gastwerk-cli export and pdf: the files and reports the program's export
// and print commands write for the same choice, to a file or standard output.
namespace export_befehl {

struct ExportChoice
{
    QString kind; // adressen, geburtstage, xml
    IdListe fest;
    IdListe nummer;
    bool nur_geladene = false;
    QString output;
    int person = 0; // pdf karte
    // Labels on a sheet, envelopes, the new guest list, letters.
    QString bogen;
    int start = 1;
    QString format;
    QString vorlage;
    bool neu = false;
    export_dateien::Kodierung kodierung = export_dateien::Kodierung::Windows1252;
    // What a Windows-1252 file could not hold, for the warning after writing.
    export_dateien::Verlust verlust;
};

// The choice of export or pdf from the command line (positional: the
// command word, the kind, a card's number): 0, or the exit status after the
// reason went to err.
int waehlen(const QCommandLineParser &parser, const QStringList &positional, ExportChoice &choice, QTextStream &err);
// The calibration page of a label sheet (no database needed): 0, or 1 after
// the reason went to err.
int kalibrierung(const ExportChoice &choice, QTextStream &err);
// The report as PDF on the open connection, which it closes; false when
// nothing was written (a failure went to err or to the boxes).
bool pdf(db_pipe &pipe, const ExportChoice &choice, QTextStream &err, CliInput &in, bool ja);
// The address, birthday or XML file on the open connection, which it closes;
// "-" writes to binaryOut (or out's device). 0, or 1 after the reason went to err.
int exportieren(db_pipe &pipe, ExportChoice &choice, QTextStream &out, QTextStream &err, QIODevice *binaryOut);

} // namespace export_befehl
