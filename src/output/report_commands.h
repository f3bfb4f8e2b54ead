#pragma once

#include <QString>

class QWidget;
class CommandHost;

namespace bericht {
class Report;
}

// The print and PDF commands of the ribbon page "Drucken" and the output
// that shows the print dialog or the PDF export dialog before a report goes out.
namespace report_commands {

inline constexpr int help_listen = 110;
inline constexpr int help_geburtstage = 112;
inline constexpr int help_pdf = 114;
inline constexpr int help_etiketten_bogen = 150;
inline constexpr int help_umschlaege = 151;
inline constexpr int help_dankbriefe = 152;
inline constexpr int help_gaesteliste_neu = 153;

// Connects the five list commands and installs the dialog output; adds the
// group "Briefpapier" of the commands that print on real stationery.
void install(CommandHost &form);

// Labels on a chosen sheet, envelopes, the guest list of one row per guest,
// the gifts still to be thanked and their letters.
void acm_etiketten_bogenExecute(CommandHost &form);
void acm_umschlaegeExecute(CommandHost &form);
void acm_gaesteliste_neuExecute(CommandHost &form);
void acm_dank_offenExecute(CommandHost &form);

// How many prints and PDFs have gone out complete since the program started:
// a command tells by it whether its output was written or cancelled.
int ausgaben();

void act_mListeExecute(CommandHost &form);
void acm_mitglieder_pdfExecute(CommandHost &form);
void act_etiketExecute(CommandHost &form);
void act_geb_list_druckExecute(CommandHost &form);
void acm_geblist_pdfExecute(CommandHost &form);

// What the PDF export dialog asks for. datei comes suggested (the list's or
// the guest's name in the folder of the PDF written last); what the dialog
// returns gets ".pdf" when it has no such ending.
struct PdfWahl
{
    QString datei;
    int von = 0; // sheets from 1; 0 for all
    int bis = 0;
    bool oeffnen = true;
};

// While one lives, the PDF dialog suggests name (made fit to name a file)
// instead of the report's own name: the commands that know the chosen
// events or the guest set it around the report they make.
class PdfVorschlag
{
public:
    explicit PdfVorschlag(const QString &name);
    ~PdfVorschlag();
    PdfVorschlag(const PdfVorschlag &) = delete;
    PdfVorschlag &operator=(const PdfVorschlag &) = delete;

private:
    QString m_vorher;
};

// Prints after the print dialog; nothing when it is cancelled.
void drucken(const bericht::Report &report, QWidget *parent);
// Writes the PDF after our export dialog, with a progress window; nothing
// when the dialog is cancelled or the user does not want an existing file
// of the final name replaced (the earlier file then stays as it was). Raises AppError when the file fails.
void pdf(const bericht::Report &report, QWidget *parent);

} // namespace report_commands
