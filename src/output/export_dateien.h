#pragma once

#include "adress_format.h"
#include "export_daten.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// The files that guest lists leave the program as. Shared by the commands
// of the main window and gastwerk-cli, so both write the same bytes.
namespace export_dateien {

// The tab files are written in Windows-1252 unless UTF-8 is chosen (then
// with a byte-order mark, by which spreadsheet programs know it).
using Kodierung = adress_format::Kodierung;

// The guests whose names or address a Windows-1252 file could not hold, in
// the order of the file, each once.
class Verlust
{
public:
    void melde(const QString &vorname, const QString &name);
    const QStringList &gaeste() const { return m_gaeste; }
    // The German warning naming them; empty when nothing was lost.
    QString warnung() const;

private:
    QStringList m_gaeste;
    QSet<QString> m_gesehen;
};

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
// the header, then one line of 13 fields per row. No rows, no bytes. Every
// cell as adress_format::zelle makes it.
QByteArray adressen(const ExportListen &rows, Kodierung kodierung = Kodierung::Windows1252);

// Where a file's bytes go as they are built: false when they could not be
// taken (the disk is full), which ends the writing.
using Ausgabe = std::function<bool(QByteArrayView)>;

// The same file built row by row as the rows arrive from the database.
// Without an output it collects the whole file (bytes()); with one it hands
// the bytes on in pieces of a few hundred kilobytes, so that a large export
// holds neither its rows nor its file at once.
class AdressDatei
{
public:
    explicit AdressDatei(Ausgabe ausgabe = {}, Kodierung kodierung = Kodierung::Windows1252)
        : m_ausgabe(std::move(ausgabe)), m_kodierung(kodierung)
    {
    }
    void add(const ExportZeile &row);
    // The guests whose rows Windows-1252 could not hold whole.
    const Verlust &verlust() const { return m_verlust; }
    QByteArray bytes() const { return m_out; }
    // Hands the rest to the output; false when the output refused a piece
    // (then or earlier).
    bool flush();

private:
    QByteArray m_out;
    QString m_gruppe;
    Ausgabe m_ausgabe;
    Kodierung m_kodierung;
    Verlust m_verlust;
    bool m_first = true;
    bool m_failed = false;
};

// The XML file built row by row, with or without an output as above.
class XmlDatei
{
public:
    explicit XmlDatei(Ausgabe ausgabe = {});
    void add(const ExportZeile &row);
    // Closes the open elements; call once, after the last row. Without an
    // output it returns the whole file; with one it hands the rest on and
    // returns nothing (failed() tells whether every piece was taken).
    QByteArray finish();
    bool failed() const { return m_failed; }

private:
    void moveOn();
    void textElement(QLatin1StringView name, const QString &value);

    QByteArray m_out;
    QString m_chunk;
    QString m_gruppe;
    Ausgabe m_ausgabe;
    qsizetype m_count = 0;
    bool m_failed = false;
};
// The header line, then name, first name, birth date and age per row; the
// guests whose names the code page cannot hold go to verlust.
QByteArray geburtstage(const GeburtstagListen &rows, Kodierung kodierung = Kodierung::Windows1252,
                       Verlust *verlust = nullptr);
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
// The same with the bytes read from source, from its start, piece by piece.
bool speichern(const QString &path, QIODevice &source, QString *error);

// The same promise for a file written piece by piece: the pieces go into a
// temporary file beside path and commit() puts it in place of path. Without
// commit (a failure, a cancel, an exception) the temporary file goes and an
// earlier file stays as it was.
class Zieldatei
{
public:
    explicit Zieldatei(const QString &path);
    // False when the file could not be opened or a write failed.
    bool ok() const { return m_ok; }
    // Writes all of data, every write checked; false (and nothing more is
    // written) once one failed.
    bool write(QByteArrayView data);
    // Puts the file in place; false with errorString() when anything failed.
    bool commit();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QSaveFile m_file;
    QString m_error;
    bool m_ok = false;
};

} // namespace export_dateien
