#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The tab-separated address file as the export writes it and the import
// reads it back: its code page and its heading line, and how a cell is
// kept from becoming a spreadsheet formula. One place, so that what one
// side writes the other side reads.
namespace adress_format {

// How the file's bytes hold its text.
enum class Kodierung { Utf8, Windows1252 };

// The heading line under each event line.
extern const QString kopf;

// Windows-1252 without byte-order mark; a character the code page cannot
// hold becomes one "?" (per character, not per UTF-16 unit).
void append_cp1252(QByteArray &out, QStringView text);
QByteArray cp1252(QStringView text);
// Whether every character of text has its byte in Windows-1252.
bool in_cp1252(QStringView text);
// Bytes read as Windows-1252; the five bytes the code page leaves unused
// keep their Latin-1 meaning, so nothing is lost on reading.
QString aus_cp1252(QByteArrayView bytes);

// A spreadsheet program opening the file takes a cell that begins (after any
// blanks, of whatever kind) with "=", "@", a tab or a carriage return, or
// with "+" or "-" before anything but a phone number ("+41 79 123 45 67"),
// as a formula. Such a cell is written
// with an apostrophe in front, so that it shows as text; a cell that begins
// with an apostrophe before such a text gets one more, so that reading back
// (ohne_schutz) gives every cell exactly as it was.
bool braucht_schutz(QStringView zelle);
QString mit_schutz(const QString &zelle);
QString ohne_schutz(const QString &zelle);

// A value as its cell holds it: tab and line breaks (which would end the
// cell or the line) become a blank, the other characters input refuses
// (feldregeln::unerlaubtes_zeichen: control characters, the marks that turn
// the direction of the text around) are left out, then the apostrophe as
// above.
QString zelle(const QString &wert);

} // namespace adress_format
