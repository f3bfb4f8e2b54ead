#include "report_commands.h"

#include "app/f_main.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "output/auswahl_dlg.h"
#include "output/report.h"
#include "output/report_ausgabe.h"
#include "output/save_dialog.h"

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QUrl>

namespace report_commands {

namespace {

// The export dialog: file, sheets and whether to open the file afterwards.
bool pdfDialog(QWidget *parent, PdfWahl &wahl, int pages)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlg_pdf_export"));
    dialog.setWindowTitle(QStringLiteral("Export als PDF"));
    auto *form = new QFormLayout(&dialog);
    auto *datei = new QLineEdit(wahl.datei, &dialog);
    datei->setObjectName(QStringLiteral("edt_datei"));
    auto *waehlen = new QPushButton(QStringLiteral("..."), &dialog);
    auto *zeile = new QHBoxLayout;
    zeile->addWidget(datei);
    zeile->addWidget(waehlen);
    form->addRow(QStringLiteral("Datei:"), zeile);
    auto *alle = new QRadioButton(QStringLiteral("Alle Seiten"), &dialog);
    alle->setChecked(true);
    auto *bereich = new QRadioButton(QStringLiteral("Seiten"), &dialog);
    auto *von = new QSpinBox(&dialog);
    auto *bis = new QSpinBox(&dialog);
    for (QSpinBox *s : {von, bis})
        s->setRange(1, std::max(1, pages));
    bis->setValue(std::max(1, pages));
    auto *seiten = new QHBoxLayout;
    seiten->addWidget(bereich);
    seiten->addWidget(von);
    seiten->addWidget(new QLabel(QStringLiteral("bis"), &dialog));
    seiten->addWidget(bis);
    form->addRow(QStringLiteral("Seitenbereich:"), alle);
    form->addRow(QString(), seiten);
    auto *oeffnen = new QCheckBox(QStringLiteral("Nach dem Export öffnen"), &dialog);
    oeffnen->setChecked(wahl.oeffnen);
    form->addRow(QString(), oeffnen);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(waehlen, &QPushButton::clicked, &dialog, [&] {
        // The command asks itself, for the name with its ending.
        const QString name =
            QFileDialog::getSaveFileName(&dialog, QStringLiteral("PDF speichern"), datei->text(),
                                         QStringLiteral("PDF-Dateien (*.pdf)"), nullptr,
                                         QFileDialog::DontConfirmOverwrite);
        if (!name.isEmpty())
            datei->setText(name);
    });
    while (dialog.exec() == QDialog::Accepted) {
        if (datei->text().trimmed().isEmpty())
            continue;
        wahl.datei = datei->text().trimmed();
        wahl.von = bereich->isChecked() ? von->value() : 0;
        wahl.bis = bereich->isChecked() ? bis->value() : 0;
        wahl.oeffnen = oeffnen->isChecked();
        return true;
    }
    return false;
}

bool printDialog(QWidget *parent, QPrinter &printer, int pages, bool)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, pages));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

class DialogAusgabe : public report_ausgabe::Ausgabe
{
public:
    explicit DialogAusgabe(QWidget *parent) : m_parent(parent) {}
    void drucken(const bericht::Report &report) override { report_commands::drucken(report, m_parent.data()); }
    void pdf(const bericht::Report &report) override { report_commands::pdf(report, m_parent.data()); }

private:
    // The window the dialogs belong to; gone with the window that installed it.
    QPointer<QWidget> m_parent;
};

// Runs a list command: the selection dialog, then the method on OK.
template <typename Call> void mitAuswahl(TMain_Form &form, int help, bool ohneNummer, Call &&call)
{
    Tdlg_auswahl dialog(&form);
    if (ohneNummer)
        dialog.ohne_nummer();
    dialog.setHelpContext(help);
    dialog.ckb_geladen->setEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    call(dialog);
}

void mListe(TMain_Form &form, int help, bool pdf)
{
    bool ok = true;
    mitAuswahl(form, help, false, [&](Tdlg_auswahl &d) {
        const PdfVorschlag name(d.dateiVorschlag(QStringLiteral("Adressliste")));
        ok = form.pipe() &&
             form.pipe()->print_mListe(d.fest_ids, d.nummer_ids, d.ckb_geladen->isChecked(), pdf) >= 0;
    });
    if (!ok)
        throw AppError(QStringLiteral("Liste konnte nicht erstellt werden"));
}

void gebList(TMain_Form &form, int help, bool pdf)
{
    mitAuswahl(form, help, true, [&](Tdlg_auswahl &d) {
        const PdfVorschlag name(QStringLiteral("Geburtstage ") + d.dateiVorschlag(QStringLiteral("Alle")));
        if (form.pipe())
            form.pipe()->print_geb_list(d.ckb_geladen->isChecked(), d.fest_ids, pdf);
    });
}

// The name the next PDF dialog suggests, while a command sets one.
QString &vorschlag()
{
    static QString name;
    return name;
}

// The PDF written (or chosen) last: its folder is where the next is suggested.
QString &letztePdf()
{
    static QString datei;
    return datei;
}

// Before any PDF: the documents folder, else the home folder (as a file in
// it, the way imOrdner takes the file used last).
QString ersterOrdner()
{
    QString ordner = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (ordner.isEmpty() || !QFileInfo(ordner).isDir())
        ordner = QDir::homePath();
    return QDir(ordner).filePath(QStringLiteral("x"));
}

} // namespace

PdfVorschlag::PdfVorschlag(const QString &name) : m_vorher(vorschlag())
{
    vorschlag() = name;
}

PdfVorschlag::~PdfVorschlag()
{
    vorschlag() = m_vorher;
}

Dialoge &dialoge()
{
    static Dialoge d{printDialog, pdfDialog,
                     [](const QString &datei) { QDesktopServices::openUrl(QUrl::fromLocalFile(datei)); }};
    return d;
}

void drucken(const bericht::Report &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.name());
    printer.setFullPage(true);
    printer.setPageLayout(report_ausgabe::blattLayout(report));
    printer.setDuplex(report.duplexShortEdge() ? QPrinter::DuplexShortSide : QPrinter::DuplexNone);
    if (report.pageCount() == 0 || !dialoge().drucken(parent, printer, report.pageCount(), report.duplexShortEdge()))
        return;
    int from = 0, to = report.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = std::min(to, printer.toPage() - 1);
    }
    bool ok = false;
    {
        WaitCursor wait;
        ok = report.render(printer, from, to);
    }
    if (!ok)
        throw AppError(QStringLiteral("Der Drucker kann nicht angesprochen werden."));
}

void pdf(const bericht::Report &report, QWidget *parent)
{
    PdfWahl wahl;
    const QString name = TSaveDialog::dateiname(vorschlag().isEmpty() ? report.name() : vorschlag(),
                                                QStringLiteral("Liste"));
    wahl.datei = TSaveDialog::imOrdner(letztePdf().isEmpty() ? ersterOrdner() : letztePdf(),
                                       name + QStringLiteral(".pdf"));
    if (!dialoge().pdf(parent, wahl, report.pageCount()))
        return;
    wahl.datei = wahl.datei.trimmed();
    if (!wahl.datei.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        wahl.datei += QStringLiteral(".pdf");
    letztePdf() = QFileInfo(wahl.datei).absoluteFilePath();
    if (!TSaveDialog::ueberschreiben(wahl.datei))
        return;
    QProgressDialog progress(QStringLiteral("PDF wird geschrieben..."), QStringLiteral("Abbrechen"), 0,
                             std::max(1, report.pageCount()), parent);
    progress.setObjectName(QStringLiteral("dlg_pdf_fortschritt"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const bool written = report_ausgabe::pdf_main(report, report_ausgabe::PdfOptionen{wahl.datei, wahl.von, wahl.bis},
                             [&progress](int done, int total) {
                                 progress.setMaximum(total);
                                 progress.setValue(done);
                                 return !progress.wasCanceled();
                             });
    progress.reset();
    if (written && wahl.oeffnen)
        dialoge().oeffnen(wahl.datei);
}

void install(TMain_Form &form)
{
    static DialogAusgabe ausgabe(&form);
    ausgabe = DialogAusgabe(&form);
    report_ausgabe::setAusgabe(&ausgabe);
    form.setCommand(QStringLiteral("acm_mListe"), [&form] { act_mListeExecute(form); });
    form.setCommand(QStringLiteral("acm_mitglieder_pdf"), [&form] { acm_mitglieder_pdfExecute(form); });
    form.setCommand(QStringLiteral("acm_etiket"), [&form] { act_etiketExecute(form); });
    form.setCommand(QStringLiteral("acm_printGebList"), [&form] { act_geb_list_druckExecute(form); });
    form.setCommand(QStringLiteral("acm_geblist_pdf"), [&form] { acm_geblist_pdfExecute(form); });
}

void act_mListeExecute(TMain_Form &form)
{
    mListe(form, help_listen, false);
}

void acm_mitglieder_pdfExecute(TMain_Form &form)
{
    mListe(form, help_pdf, true);
}

void act_etiketExecute(TMain_Form &form)
{
    bool ok = true;
    mitAuswahl(form, help_listen, true, [&](Tdlg_auswahl &d) {
        if (!form.pipe()) {
            ok = false;
            return;
        }
        form.pipe()->print_etikette(d.fest_ids, d.ckb_geladen->isChecked());
    });
    if (!ok)
        throw AppError(QStringLiteral("Eticketten können nicht gedruckt werden"));
}

void act_geb_list_druckExecute(TMain_Form &form)
{
    gebList(form, help_geburtstage, false);
}

void acm_geblist_pdfExecute(TMain_Form &form)
{
    gebList(form, help_pdf, true);
}

} // namespace report_commands
