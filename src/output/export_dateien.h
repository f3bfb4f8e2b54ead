#pragma once

#include "export_daten.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>

// The files that guest lists leave the program as. Shared by the commands
// of the main window and gastwerk-cli, so both write the same bytes.
namespace export_dateien {

// Windows-1252 without byte-order mark; a character the code page cannot
// hold becomes one "?" (per character, not per UTF-16 unit).
QByteArray cp1252(QStringView text);
// text as it comes back from Windows-1252: what cp1252 cannot hold is "?".
QString durch_cp1252(const QString &text);

// text as an XML file can hold it: characters XML 1.0 forbids (control
// characters but tab and line breaks, unpaired surrogates, U+FFFE/U+FFFF)
// become one "?" each, as in the code-page files; a reader would refuse the
// whole file for one of them.
QString xml_text(const QString &text);

// Tab-separated lines, each ending CR LF: per event a line with its name and
// the header, then one line of 13 fields per row. No rows, no bytes.
QByteArray adressen(const ExportListen &rows);

// The same file built row by row as the rows arrive from the database, so
// that a large export never holds all its rows at once.
class AdressDatei
{
public:
    void add(const ExportZeile &row);
    QByteArray bytes() const { return m_out; }

private:
    QByteArray m_out;
    QString m_gruppe;
    bool m_first = true;
};

// The XML file built row by row.
class XmlDatei
{
public:
    XmlDatei();
    void add(const ExportZeile &row);
    // Closes the open elements; call once, after the last row.
    QByteArray finish();

private:
    void moveOn();
    void textElement(const QString &name, const QString &value);

    QByteArray m_out;
    QString m_chunk;
    QXmlStreamWriter m_writer;
    QString m_gruppe;
    qsizetype m_count = 0;
};
// The header line, then name, first name, birth date and age per row.
QByteArray geburtstage(const GeburtstagListen &rows);
// UTF-8 XML without declaration or indentation: Adressdaten / Kategorie
// name / Person nummer (counting across groups) / fourteen children.
QByteArray xml(const ExportListen &rows);

// The save dialog's file types, by filter index 1 to 5.
inline constexpr int filter_xml = 5;
// The name to write: a name whose own file name holds no point gets the
// extension of the chosen file type (".tab", ".txt", else ".csv"); points
// in folder names do not count.
QString mit_endung(const QString &path, int filterIndex);
// The same for the XML export, which always adds ".xml".
QString mit_xml_endung(const QString &path);

// Writes data to path completely or not at all: into a temporary file in the
// same folder, renamed over path at the end, so a failure never leaves half a
// file over an earlier one. False with the reason in error.
bool speichern(const QString &path, const QByteArray &data, QString *error);

} // namespace export_dateien
