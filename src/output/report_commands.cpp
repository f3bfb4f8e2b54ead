#include "report_commands.h"
#include "platform/clock.h"

#include "app/command_host.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "app/gastwerk_app.h"
#include "data/db_access.h"
#include "app/ribbon.h"
#include "app/ui_resources.h"
#include "output/auswahl_dlg.h"
#include "output/druck_auftraege.h"
#include "output/druck_dialoge.h"
#include "output/etiketten_druck.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "output/report.h"
#include "output/report_ausgabe.h"
#include "output/save_dialog.h"

#include <QLocale>
#include <QPageLayout>
#include <QPlainTextEdit>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <cmath>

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
    waehlen->setObjectName(QStringLiteral("btn_datei"));
    auto *zeile = new QHBoxLayout;
    zeile->addWidget(datei);
    zeile->addWidget(waehlen);
    form->addRow(QStringLiteral("Datei:"), zeile);
    auto *alle = new QRadioButton(QStringLiteral("Alle Seiten"), &dialog);
    alle->setChecked(true);
    auto *bereich = new QRadioButton(QStringLiteral("Seiten"), &dialog);
    bereich->setObjectName(QStringLiteral("rb_seiten"));
    auto *von = new QSpinBox(&dialog);
    von->setObjectName(QStringLiteral("spn_von"));
    auto *bis = new QSpinBox(&dialog);
    bis->setObjectName(QStringLiteral("spn_bis"));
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
    oeffnen->setObjectName(QStringLiteral("chk_oeffnen"));
    oeffnen->setChecked(wahl.oeffnen);
    form->addRow(QString(), oeffnen);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(waehlen, &QPushButton::clicked, &dialog, [&] {
        // The command asks itself, for the name with its ending.
        const QString name = dlg::saveFileUnconfirmed(&dialog, QStringLiteral("PDF speichern"), datei->text(),
                                                      QStringLiteral("PDF-Dateien (*.pdf)"));
        if (!name.isEmpty())
            datei->setText(name);
    });
    while (dlg::run(dialog) == QDialog::Accepted) {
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
template <typename Call> void mitAuswahl(CommandHost &form, int help, bool ohneNummer, Call &&call)
{
    Tdlg_auswahl dialog(form.dialogParent());
    if (ohneNummer)
        dialog.ohne_nummer();
    dialog.setHelpContext(help);
    dialog.ckb_geladen->setEnabled(true);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    call(dialog);
}

void mListe(CommandHost &form, int help, bool pdf)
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

void gebList(CommandHost &form, int help, bool pdf)
{
    mitAuswahl(form, help, true, [&](Tdlg_auswahl &d) {
        const PdfVorschlag name(QStringLiteral("Geburtstage ") + d.dateiVorschlag(QStringLiteral("Alle")));
        if (form.pipe())
            form.pipe()->print_geb_list(d.ckb_geladen->isChecked(), d.fest_ids, pdf);
    });
}

int &ausgabenZaehler()
{
    static int n = 0;
    return n;
}

// The letter template file to load (speichern false) or save; empty when cancelled.
QString vorlageDatei(QWidget *parent, bool speichern, const QString &vorschlag)
{
    const QString filter = QStringLiteral("Briefvorlagen (*.txt)");
    return speichern ? dlg::saveFile(parent, QStringLiteral("Briefvorlage speichern"), vorschlag, filter)
                     : dlg::openFile(parent, QStringLiteral("Briefvorlage laden"), vorschlag, filter);
}

// The letter text used last, kept beside the other settings.
QString letzteVorlage()
{
    return QFileInfo(druck_einstellungen::ablage()).dir().filePath(QStringLiteral("gastwerk_dankbrief.txt"));
}

void einstellungenMerken(const druck_einstellungen::Einstellungen &e)
{
    QString fehler;
    if (!druck_einstellungen::speichern(e, &fehler))
        msg::warning(fehler);
}

druck_auftraege::Auswahl auswahlVon(const Tdlg_auswahl &d)
{
    return druck_auftraege::Auswahl{d.fest_ids, d.ckb_geladen->isChecked()};
}

// A command on the stationery group, with errors shown as for the others.
void befehl(CommandHost &form, RibbonGroup *gruppe, const char *name, const QString &caption, const QString &hint,
            const char *icon, void (*handler)(CommandHost &))
{
    auto *action = new QAction(command_icon(QLatin1String(icon)), caption, form.dialogParent());
    action->setObjectName(QLatin1String(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    QObject::connect(action, &QAction::triggered, action, [&form, handler] { guarded([&] { handler(form); }); });
    if (gruppe)
        gruppe->addLarge(action);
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

namespace {

// "A4", "US-Letter", else the size: "220 × 110 mm".
QString papierName(const QPageLayout &layout)
{
    if (layout.pageSize().id() == QPageSize::A4)
        return QStringLiteral("A4");
    if (layout.pageSize().id() == QPageSize::Letter)
        return QStringLiteral("US-Letter");
    const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    return QStringLiteral("%1 × %2 mm")
        .arg(deutsch.toString(std::round(mm.width() * 10) / 10), deutsch.toString(std::round(mm.height() * 10) / 10));
}

} // namespace

void drucken(const bericht::Report &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.name());
    printer.setFullPage(true);
    printer.setPageLayout(report_ausgabe::blattLayout(report));
    printer.setDuplex(report.duplexShortEdge() ? QPrinter::DuplexShortSide : QPrinter::DuplexNone);
    if (report.pageCount() == 0 || !dlg::print(parent, printer, report.pageCount(), report.duplexShortEdge()))
        return;
    // Paper other than the page was laid out on (a Letter sheet of labels
    // with A4 chosen in the dialog) loses what lies near its edges.
    const QPageLayout blatt = report_ausgabe::blattLayout(report);
    const QSizeF soll = blatt.fullRect(QPageLayout::Millimeter).size();
    const QSizeF ist = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    if ((std::abs(soll.width() - ist.width()) > 1 || std::abs(soll.height() - ist.height()) > 1) &&
        !msg::confirm(QStringLiteral("Im Drucker ist das Papier %1 gewählt, gesetzt ist für %2: was nahe am Rand "
                                     "liegt, fällt vom Blatt oder sitzt nicht auf den Etiketten. Trotzdem drucken?")
                          .arg(papierName(printer.pageLayout()), papierName(blatt))))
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
    ++ausgabenZaehler();
}

void pdf(const bericht::Report &report, QWidget *parent)
{
    PdfWahl wahl;
    const QString name = TSaveDialog::dateiname(vorschlag().isEmpty() ? report.name() : vorschlag(),
                                                QStringLiteral("Liste"));
    wahl.datei = TSaveDialog::imOrdner(letztePdf().isEmpty() ? ersterOrdner() : letztePdf(),
                                       name + QStringLiteral(".pdf"));
    if (!pdfDialog(parent, wahl, report.pageCount()))
        return;
    wahl.datei = wahl.datei.trimmed();
    if (!wahl.datei.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        wahl.datei += QStringLiteral(".pdf");
    letztePdf() = QFileInfo(wahl.datei).absoluteFilePath();
    if (!TSaveDialog::ueberschreiben(wahl.datei))
        return;
    bool written = false;
    {
        dlg::Request request;
        request.parent = parent;
        request.objectName = QStringLiteral("dlg_pdf_fortschritt");
        request.label = QStringLiteral("PDF wird geschrieben...");
        request.cancelText = QStringLiteral("Abbrechen");
        request.maximum = std::max(1, report.pageCount());
        request.minimumDuration = 300;
        const std::unique_ptr<dlg::Progress> progress = dlg::progress(request);
        written = report_ausgabe::pdf_main(report, report_ausgabe::PdfOptionen{wahl.datei, wahl.von, wahl.bis},
                                           [&progress](int done, int total) {
                                               progress->setRange(0, total);
                                               progress->setValue(done);
                                               return !progress->wasCanceled();
                                           });
    }
    if (written)
        ++ausgabenZaehler();
    if (written && wahl.oeffnen)
        dlg::view(wahl.datei);
}

void install(CommandHost &form)
{
    static DialogAusgabe ausgabe(form.dialogParent());
    ausgabe = DialogAusgabe(form.dialogParent());
    report_ausgabe::setAusgabe(&ausgabe);
    form.setCommand(QStringLiteral("acm_mListe"), [&form] { act_mListeExecute(form); });
    form.setCommand(QStringLiteral("acm_mitglieder_pdf"), [&form] { acm_mitglieder_pdfExecute(form); });
    form.setCommand(QStringLiteral("acm_etiket"), [&form] { act_etiketExecute(form); });
    form.setCommand(QStringLiteral("acm_printGebList"), [&form] { act_geb_list_druckExecute(form); });
    form.setCommand(QStringLiteral("acm_geblist_pdf"), [&form] { acm_geblist_pdfExecute(form); });

    // Beside the Part's commands, once per window.
    if (form.action(QStringLiteral("acm_etiketten_bogen")))
        return;
    RibbonGroup *gruppe = nullptr;
    if (Ribbon *ribbon = form.ribbon())
        for (int tab = 0; tab < ribbon->tabBar()->count(); ++tab)
            if (ribbon->tabBar()->tabText(tab) == QLatin1String("Drucken"))
                gruppe = ribbon->addGroup(tab, QStringLiteral("Briefpapier"),
                                          QStringLiteral("Briefpapier|Etiketten, Umschläge, Listen und Dankbriefe, "
                                                         "die auf Papier aus dem Handel passen"));
    befehl(form, gruppe, "acm_etiketten_bogen", QStringLiteral("Etiketten auf Bogen..."),
           QStringLiteral("Etiketten auf einem Bogen aus dem Handel, ab dem ersten freien Etikett"), "mail-unread",
           acm_etiketten_bogenExecute);
    befehl(form, gruppe, "acm_umschlaege", QStringLiteral("Umschläge..."),
           QStringLiteral("Briefumschläge DL, C6/5, C6 oder C5 mit der Anschrift im Fenster"), "document-print",
           acm_umschlaegeExecute);
    befehl(form, gruppe, "acm_gaesteliste_neu", QStringLiteral("Gästeliste je Gast..."),
           QStringLiteral("Gästeliste mit einer Zeile je Gast, Spaltenköpfen und Anzahl als PDF"), "view-list-bullet",
           acm_gaesteliste_neuExecute);
    befehl(form, gruppe, "acm_dank_offen", QStringLiteral("Dank offen..."),
           QStringLiteral("Geschenke, für die noch nicht gedankt ist, und die Dankbriefe"), "emblem-favorite",
           acm_dank_offenExecute);
}

int ausgaben()
{
    return ausgabenZaehler();
}

void acm_etiketten_bogenExecute(CommandHost &form)
{
    mitAuswahl(form, help_etiketten_bogen, true, [&](Tdlg_auswahl &d) {
        QString fehler;
        QList<bogen::Bogen> boegen = bogen::alle(bogen::vorlagenOrdner(), &fehler);
        if (boegen.size() == 1)
            msg::information(QStringLiteral("Es sind keine Etikettenbögen von Herstellern eingerichtet (Paket "
                                            "glabels-data); zur Wahl steht nur der Bogen \"Gastwerk Standard\"."));
        Tdlg_bogen dialog(std::move(boegen), druck_einstellungen::laden(), form.dialogParent());
        dialog.setProperty("help_context", help_etiketten_bogen);
        QObject::connect(&dialog, &Tdlg_bogen::probeseite, &dialog,
                         [](const bogen::Bogen &b, const druck_einstellungen::Einstellungen &e) {
                             guarded([&] {
                                 druck_auftraege::ausgeben(
                                     etiketten_druck::kalibrierung(b, QPointF(e.versatzRechtsMm, e.versatzUntenMm)),
                                     false);
                             });
                         });
        if (dlg::run(dialog) != QDialog::Accepted)
            return;
        const druck_einstellungen::Einstellungen e = dialog.einstellungen();
        einstellungenMerken(e);
        const PdfVorschlag name(QStringLiteral("Etiketten ") + d.dateiVorschlag(QStringLiteral("Alle")));
        const bericht::Template t = db_access::raised(QStringLiteral(" Etiketten können nicht gedruckt werden"), [&] {
            return druck_auftraege::etiketten(auswahlVon(d), dialog.bogen(), dialog.start(), e);
        });
        if (!druck_auftraege::ausgeben(t, dialog.alsPdf()))
            msg::information(QStringLiteral("Für diese Auswahl gibt es keine Anschrift zu drucken."));
    });
}

void acm_umschlaegeExecute(CommandHost &form)
{
    mitAuswahl(form, help_umschlaege, true, [&](Tdlg_auswahl &d) {
        Tdlg_umschlag dialog(druck_einstellungen::laden(), form.dialogParent());
        dialog.setProperty("help_context", help_umschlaege);
        if (dlg::run(dialog) != QDialog::Accepted)
            return;
        const druck_einstellungen::Einstellungen e = dialog.einstellungen();
        einstellungenMerken(e);
        const PdfVorschlag name(QStringLiteral("Umschläge ") + d.dateiVorschlag(QStringLiteral("Alle")));
        const bericht::Template t = db_access::raised(QStringLiteral(" Umschläge können nicht gedruckt werden"), [&] {
            return druck_auftraege::umschlaege(auswahlVon(d), dialog.umschlag(), e);
        });
        if (!druck_auftraege::ausgeben(t, dialog.alsPdf()))
            msg::information(QStringLiteral("Für diese Auswahl gibt es keine Anschrift zu drucken."));
    });
}

void acm_gaesteliste_neuExecute(CommandHost &form)
{
    mitAuswahl(form, help_gaesteliste_neu, false, [&](Tdlg_auswahl &d) {
        const PdfVorschlag name(QStringLiteral("Gästeliste ") + d.dateiVorschlag(QStringLiteral("Alle")));
        const bericht::Template t =
            db_access::raised(QStringLiteral(" Die Gästeliste kann nicht erstellt werden"), [&] {
                return druck_auftraege::gaesteliste(auswahlVon(d), d.nummer_ids, gw_clock::today());
            });
        druck_auftraege::ausgeben(t, true);
    });
}

void acm_dank_offenExecute(CommandHost &form)
{
    mitAuswahl(form, help_dankbriefe, true, [&](Tdlg_auswahl &d) {
        const druck_auftraege::Auswahl auswahl = auswahlVon(d);
        const auto lesen = [&] {
            return db_access::raised(QStringLiteral(" Die Geschenke können nicht gelesen werden."),
                                     [&] { return druck_auftraege::dankOffen(auswahl); });
        };
        QString text = druck_auftraege::standardVorlage(), fehler;
        if (QFileInfo::exists(letzteVorlage()) && !druck_auftraege::vorlageLesen(letzteVorlage(), &text, &fehler))
            msg::warning(fehler);
        Tdlg_dank dialog(lesen(), text, form.dialogParent());
        dialog.setProperty("help_context", help_dankbriefe);
        QObject::connect(dialog.btn_laden, &QPushButton::clicked, &dialog, [&] {
            const QString datei = vorlageDatei(&dialog, false, letzteVorlage());
            QString gelesen, grund;
            if (datei.isEmpty())
                return;
            if (druck_auftraege::vorlageLesen(datei, &gelesen, &grund))
                dialog.edt_vorlage->setPlainText(gelesen);
            else
                msg::error(grund);
        });
        QObject::connect(dialog.btn_speichern, &QPushButton::clicked, &dialog, [&] {
            const QString datei = vorlageDatei(&dialog, true, letzteVorlage());
            QString grund;
            if (!datei.isEmpty() && !druck_auftraege::vorlageSpeichern(datei, dialog.vorlage(), &grund))
                msg::error(grund);
        });
        QObject::connect(dialog.btn_briefe, &QPushButton::clicked, &dialog, [&] {
            guarded([&] {
                const QStringList unbekannt = druck_auftraege::unbekannteFelder(dialog.vorlage());
                if (!unbekannt.isEmpty() &&
                    !msg::confirm(QStringLiteral("Der Brieftext enthält %1: kein Feld, das steht so in jedem Brief. "
                                                 "Trotzdem schreiben?")
                                      .arg(unbekannt.join(QStringLiteral(", ")))))
                    return;
                QString grund;
                if (!druck_auftraege::vorlageSpeichern(letzteVorlage(), dialog.vorlage(), &grund))
                    msg::warning(grund);
                const druck_auftraege::Briefe briefe =
                    db_access::raised(QStringLiteral(" Die Dankbriefe können nicht erstellt werden."), [&] {
                        return druck_auftraege::dankbriefe(auswahl, dialog.vorlage(), druck_einstellungen::laden(),
                                                           gw_clock::today());
                    });
                const int vorher = ausgaben();
                const PdfVorschlag name(QStringLiteral("Dankbriefe ") + d.dateiVorschlag(QStringLiteral("Alle")));
                if (!druck_auftraege::ausgeben(briefe.vorlage, true) || ausgaben() == vorher)
                    return;
                // Asked, never done silently: the letters may still lie unsent.
                if (!msg::confirm(QStringLiteral("%1 Dankbriefe geschrieben. Die %2 Geschenke darin als verdankt "
                                                 "markieren?")
                                      .arg(briefe.anzahl)
                                      .arg(briefe.geschenke.size())))
                    return;
                db_access::raised(QStringLiteral(" Die Geschenke sind nicht als verdankt markiert."),
                                  [&] { druck_auftraege::alsVerdanktMarkieren(briefe.geschenke); });
                dialog.setGeschenke(lesen());
            });
        });
        dlg::run(dialog);
    });
}

void act_mListeExecute(CommandHost &form)
{
    mListe(form, help_listen, false);
}

void acm_mitglieder_pdfExecute(CommandHost &form)
{
    mListe(form, help_pdf, true);
}

void act_etiketExecute(CommandHost &form)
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

void act_geb_list_druckExecute(CommandHost &form)
{
    gebList(form, help_geburtstage, false);
}

void acm_geblist_pdfExecute(CommandHost &form)
{
    gebList(form, help_pdf, true);
}

} // namespace report_commands
