#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QPair>
#include <QString>

#include <functional>

namespace bericht {
class Report;
}

// Where a prepared report goes: the printer or a PDF file. The data layer
// hands its reports to the output in force; the program installs one that
// asks through its print and export dialogs, gastwerk-cli and the tests one
// that writes a given file.
namespace report_ausgabe {

// The document properties every PDF of the program carries.
inline const QString pdf_author = QStringLiteral("Vireduvuru Programm");
inline const QString pdf_subject = QStringLiteral("FastReport PDF export");
inline const QString pdf_creator = QStringLiteral("Quenbrik");
// The program has no web address of its own to name here.
inline const QString pdf_producer = QStringLiteral("Gastwerk");

// The sheet of the report's template, without margins: A4 portrait unless
// the template says otherwise.
QPageLayout blattLayout(const bericht::Report &report);

struct PdfOptionen
{
    QString datei;
    // Sheets to write, counted from 1; 0 for the first or the last sheet.
    int von = 0;
    int bis = 0;
};

// Writes the prepared report as PDF: title the report's name, the fixed
// properties above, fonts embedded, no outline, no encryption (every
// permission granted). The file is written beside the target and renamed
// over it only when complete, so an existing file is replaced whole or not
// at all. progress gets sheets written and sheets in all; returning false
// stops, leaves the target as it was (the result is then false). Raises
// AppError, with the target untouched.
bool pdf_main(const bericht::Report &report, const PdfOptionen &optionen,
              const std::function<bool(int done, int total)> &progress = {});

// Makes eintraege (key "/Title", value) the document information of the PDF
// a QPdfWriter wrote to datei, with the creation date Qt wrote, by appending
// an update to the file. Empty, or the reason it failed; the file may then
// end in part of an update (it is the caller's temporary file).
QString pdf_info_anhaengen(const QString &datei, const QList<QPair<QByteArray, QString>> &eintraege);

class Ausgabe
{
public:
    virtual ~Ausgabe() = default;
    // Errors are raised as AppError; a cancelled dialog is none.
    virtual void drucken(const bericht::Report &report) = 0;
    virtual void pdf(const bericht::Report &report) = 0;
};

// The output in force; not owned. Without one, reports go nowhere.
void setAusgabe(Ausgabe *ausgabe);
Ausgabe *ausgabe();

// Writes every PDF to one file and prints nothing: gastwerk-cli and tests.
class DateiAusgabe : public Ausgabe
{
public:
    explicit DateiAusgabe(QString datei) : m_datei(std::move(datei)) {}
    void drucken(const bericht::Report &report) override;
    void pdf(const bericht::Report &report) override;
    int written = 0;

private:
    QString m_datei;
};

} // namespace report_ausgabe
