#include "export_commands.h"

#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "output/auswahl_dlg.h"
#include "output/export_dateien.h"
#include "output/save_dialog.h"
#include "platform/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryFile>

#include <exception>
#include <functional>
#include <optional>

namespace export_commands {

namespace {

// Reads the rows and builds the file; false after the box for an error
// while building (a failed read has shown its own box already).
bool build(const std::function<void()> &make, const QString &sentence)
{
    try {
        make();
        return true;
    } catch (const std::exception &e) {
        msg::error(error_text(e) + sentence, error_details(e));
        return false;
    }
}

// The file as it is built while the rows arrive, before the save dialog has
// named it: a temporary file, so that memory stays flat however many rows
// come. Hands the pieces on and throws when the disk refuses one.
class Spool
{
public:
    Spool()
    {
        if (!m_file.open())
            throw AppError(m_file.errorString());
    }
    export_dateien::Ausgabe ausgabe()
    {
        return [this](QByteArrayView piece) { return m_file.write(piece.data(), piece.size()) == piece.size(); };
    }
    void refused() const { throw AppError(m_file.errorString()); }
    QIODevice &file() { return m_file; }

private:
    QTemporaryFile m_file;
};

// Asks for the file and writes it. The hourglass is not shown over the save
// dialog, only while the file is written. The name is suggested in the folder
// used last; the overwrite question is asked for the name that will be
// written, extension included.
void save(TMain_Form &form, QIODevice &bytes, const QList<int> &filters, const QString &suggestion,
          const std::function<QString(const TSaveDialog &)> &name, const QString &sentence)
{
    TSaveDialog &dialog = form.SaveDialog();
    dialog.anbieten(filters);
    dialog.FileName = TSaveDialog::imOrdner(dialog.FileName, suggestion);
    if (!dialog.Execute(&form))
        return;
    const QString path = name(dialog);
    if (!TSaveDialog::ueberschreiben(path))
        return;
    WaitCursor wait;
    QString error;
    if (!export_dateien::speichern(path, bytes, &error))
        msg::error(error + sentence);
}

QString textFileName(const TSaveDialog &dialog)
{
    return export_dateien::mit_endung(dialog.FileName, dialog.FilterIndex);
}

} // namespace

void install(TMain_Form &form)
{
    form.setCommand(QStringLiteral("acm_export"), [&form] { act_exportExecute(form); });
    form.setCommand(QStringLiteral("acm_gebListe"), [&form] { act_geb_listeExecute(form); });
    form.setCommand(QStringLiteral("acm_xml"), [&form] { act_xmlExecute(form); });
}

void act_exportExecute(TMain_Form &form)
{
    static const QString sentence = QStringLiteral(" Exportdatei konnte nicht angelegt werden");
    Tdlg_auswahl dialog(&form);
    dialog.setHelpContext(help_export);
    dialog.ckb_geladen->setEnabled(false);
    if (dialog.exec() != QDialog::Accepted || !form.pipe())
        return;
    std::optional<Spool> spool;
    {
        WaitCursor wait;
        int read = -1;
        const bool built = build(
            [&] {
                spool.emplace();
                export_dateien::AdressDatei datei(spool->ausgabe());
                read = form.pipe()->export_person(dialog.fest_ids, dialog.nummer_ids,
                                                  [&datei](const ExportZeile &row) { datei.add(row); });
                if (read >= 0 && !datei.flush())
                    spool->refused();
            },
            sentence);
        if (!built || read < 0)
            return;
    }
    save(form, spool->file(), TSaveDialog::text_filters, dialog.dateiVorschlag(QStringLiteral("Adressen")), textFileName,
         sentence);
}

void act_geb_listeExecute(TMain_Form &form)
{
    static const QString sentence = QStringLiteral(" Die Geburtstagsliste konte nicht erstellt werden");
    Tdlg_auswahl dialog(&form);
    dialog.ohne_nummer();
    dialog.setHelpContext(help_geb_liste);
    if (dialog.exec() != QDialog::Accepted || !form.pipe())
        return;
    QByteArray bytes;
    {
        WaitCursor wait;
        GeburtstagListen rows;
        if (form.pipe()->geburtstag_liste(dialog.fest_ids, dialog.ckb_geladen->isChecked(), rows) < 0)
            return;
        if (!build([&] { bytes = export_dateien::geburtstage(rows); }, sentence))
            return;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    save(form, buffer, TSaveDialog::text_filters,
         QStringLiteral("Geburtstage ") + dialog.dateiVorschlag(QStringLiteral("Alle")), textFileName, sentence);
}

void act_xmlExecute(TMain_Form &form)
{
    static const QString sentence = QStringLiteral(". XML-Export kann nicht erstellt werden.");
    Tdlg_auswahl dialog(&form);
    dialog.setHelpContext(help_xml);
    dialog.ckb_geladen->setEnabled(false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<Spool> spool;
    {
        WaitCursor wait;
        int read = -1;
        const bool built = build(
            [&] {
                spool.emplace();
                export_dateien::XmlDatei datei(spool->ausgabe());
                if (form.pipe())
                    read = form.pipe()->export_person(dialog.fest_ids, dialog.nummer_ids,
                                                      [&datei](const ExportZeile &row) { datei.add(row); });
                if (read >= 0) {
                    datei.finish();
                    if (datei.failed())
                        spool->refused();
                }
            },
            sentence);
        if (!built)
            return;
        if (read < 0) {
            msg::error(QStringLiteral("Das Erstellen des XML-Exportes ist nicht möglich") + sentence);
            return;
        }
    }
    form.SaveDialog().FilterIndex = export_dateien::filter_xml;
    save(
        form, spool->file(), TSaveDialog::xml_filters, dialog.dateiVorschlag(QStringLiteral("Adressen")),
        [](const TSaveDialog &d) { return export_dateien::mit_xml_endung(d.FileName); }, sentence);
}

} // namespace export_commands
