#pragma once

#include "output/adress_format.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Reading the files guests come from: spreadsheets' CSV/text files, vCard
// address books and Gastwerk's own address export. Every reader gives a
// table of texts; nothing here knows the database.
namespace import_dateien {

enum class Format { Csv, VCard, Adressexport };
using Kodierung = adress_format::Kodierung;

// A file as rows of texts. Row i began on line zeilennr[i] of the file
// (1 = first line; the heading line of a CSV file is line 1).
struct Tabelle
{
    Format format = Format::Csv;
    Kodierung kodierung = Kodierung::Utf8;
    QChar trenner; // CSV only
    QStringList kopf;
    QList<QStringList> zeilen;
    QList<int> zeilennr;
    // The address export: each row one guest with one number in one event;
    // rows of the same guest are one guest.
    bool zeile_je_nummer = false;
};

// UTF-8 when the bytes are valid UTF-8 (a byte-order mark is dropped),
// else Windows-1252, as older spreadsheet programs write.
Kodierung erkenne_kodierung(const QByteArray &bytes);
QString dekodiere(const QByteArray &bytes, Kodierung kodierung);

// The separator of a CSV text: tab, ";" or ",", whichever splits the first
// lines most evenly (quoted fields not counted).
QChar erkenne_trenner(QStringView text);

// Fields of a CSV text: quoted fields may hold separators, doubled quotes
// and line breaks. Empty lines are skipped. Each row's first line in zeilen.
void lies_csv(QStringView text, QChar trenner, QList<QStringList> &rows, QList<int> &zeilen);

// vCard 2.1, 3.0 and 4.0: folded lines, quoted-printable with charset in
// 2.1, N, FN, ADR, TEL, EMAIL, BDAY, NOTE. One row per card, with the
// columns vcard_kopf() plus one per number (heading = its kind).
Tabelle lies_vcard(QStringView text);

// Whether the text is Gastwerk's address export (group line, then its heading).
bool ist_adressexport(QStringView text);
// The export's rows with the event as the last column "Fest".
Tabelle lies_adressexport(QStringView text);

// Reads a file of any of the kinds; kodierung forces the decoding and
// trenner the separator of a CSV file when given. Returns false with a
// German reason when the file cannot be read.
bool lies_datei(const QString &path, Tabelle &tabelle, QString *fehler, const Kodierung *kodierung = nullptr,
                const QChar *trenner = nullptr);
// The same for bytes in memory; name only tells a vCard by its extension.
Tabelle lies_bytes(const QByteArray &bytes, const QString &name, const Kodierung *kodierung = nullptr,
                   const QChar *trenner = nullptr);

// The separators a user can choose for a CSV file, and their German names
// ("Semikolon (;)", "Tabulator").
QList<QChar> trenner();
QString trenner_name(QChar trenner);
// A separator from the command line: ";", ",", "|", "tab" / "\t" or a name as
// trenner_name gives it; false for anything else.
bool trenner_aus_text(const QString &text, QChar &trenner);

} // namespace import_dateien
