#include "export_commands.h"

#include "app/command_host.h"
#include "app/gastwerk_app.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "db/app_error.h"
#include "output/auswahl_dlg.h"
#include "output/export_dateien.h"
#include "output/save_dialog.h"
#include "platform/dialogs.h"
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

QString textFileName(const TSaveDialog &dialog)
{
    return export_dateien::mit_endung(dialog.FileName, dialog.FilterIndex);
}

// Asks for the file: the name to write, or empty when the user cancelled or
// will not overwrite. The name is suggested in the folder used last; the
// overwrite question is asked for the name that will be written, extension
// included. kodierung: the dialog offers the choice of the text's code.
QString ask(CommandHost &form, const QList<int> &filters, const QString &suggestion, bool kodierung,
            const std::function<QString(const TSaveDialog &)> &name)
{
    TSaveDialog &dialog = form.SaveDialog();
    dialog.anbieten(filters);
    dialog.KodierungAnbieten = kodierung;
    dialog.FileName = TSaveDialog::imOrdner(dialog.FileName, suggestion);
    const bool chosen = dialog.Execute(form.dialogParent());
    dialog.KodierungAnbieten = false;
    if (!chosen)
        return {};
    const QString path = name(dialog);
    return TSaveDialog::ueberschreiben(path) ? path : QString();
}

// Writes the file under the hourglass (not shown over the save dialog);
// false after the box of a failure.
bool write(const QString &path, QIODevice &bytes, const QString &sentence)
{
    WaitCursor wait;
    QString error;
    if (export_dateien::speichern(path, bytes, &error))
        return true;
    msg::error(error + sentence);
    return false;
}

void save(CommandHost &form, QIODevice &bytes, const QList<int> &filters, const QString &suggestion,
          const std::function<QString(const TSaveDialog &)> &name, const QString &sentence)
{
    if (const QString path = ask(form, filters, suggestion, false, name); !path.isEmpty())
        write(path, bytes, sentence);
}

// A text file built in both codes: the save dialog offers the choice, the
// chosen one is written, and a Windows-1252 file that lost characters names
// the guests it lost them of.
void saveText(CommandHost &form, QIODevice &cp1252, QIODevice &utf8, const export_dateien::Verlust &verlust,
              const QString &suggestion, const QString &sentence)
{
    const QString path = ask(form, TSaveDialog::text_filters, suggestion, true, textFileName);
    if (path.isEmpty())
        return;
    const bool utf = form.SaveDialog().Utf8;
    if (write(path, utf ? utf8 : cp1252, sentence) && !utf && !verlust.gaeste().isEmpty())
        msg::warning(verlust.warnung());
}

} // namespace

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("acm_export"), [&form] { act_exportExecute(form); });
    form.setCommand(QStringLiteral("acm_gebListe"), [&form] { act_geb_listeExecute(form); });
    form.setCommand(QStringLiteral("acm_xml"), [&form] { act_xmlExecute(form); });
}

void act_exportExecute(CommandHost &form)
{
    static const QString sentence = QStringLiteral(" Exportdatei konnte nicht angelegt werden");
    Tdlg_auswahl dialog(form.dialogParent());
    dialog.setHelpContext(help_export);
    dialog.ckb_geladen->setEnabled(false);
    if (dlg::run(dialog) != QDialog::Accepted || !form.pipe())
        return;
    std::optional<Spool> spool, spoolUtf8;
    export_dateien::Verlust verlust;
    {
        WaitCursor wait;
        int read = -1;
        const bool built = build(
            [&] {
                spool.emplace();
                spoolUtf8.emplace();
                export_dateien::AdressDatei datei(spool->ausgabe());
                export_dateien::AdressDatei utf8(spoolUtf8->ausgabe(), export_dateien::Kodierung::Utf8);
                read = form.pipe()->export_person(dialog.fest_ids, dialog.nummer_ids, [&](const ExportZeile &row) {
                    datei.add(row);
                    utf8.add(row);
                });
                if (read >= 0 && !datei.flush())
                    spool->refused();
                if (read >= 0 && !utf8.flush())
                    spoolUtf8->refused();
                verlust = datei.verlust();
            },
            sentence);
        if (!built || read < 0)
            return;
    }
    saveText(form, spool->file(), spoolUtf8->file(), verlust, dialog.dateiVorschlag(QStringLiteral("Adressen")),
             sentence);
}

void act_geb_listeExecute(CommandHost &form)
{
    static const QString sentence = QStringLiteral(" Die Geburtstagsliste konte nicht erstellt werden");
    Tdlg_auswahl dialog(form.dialogParent());
    dialog.ohne_nummer();
    dialog.setHelpContext(help_geb_liste);
    if (dlg::run(dialog) != QDialog::Accepted || !form.pipe())
        return;
    QByteArray bytes, bytesUtf8;
    export_dateien::Verlust verlust;
    {
        WaitCursor wait;
        GeburtstagListen rows;
        if (form.pipe()->geburtstag_liste(dialog.fest_ids, dialog.ckb_geladen->isChecked(), rows) < 0)
            return;
        if (!build(
                [&] {
                    bytes = export_dateien::geburtstage(rows, export_dateien::Kodierung::Windows1252, &verlust);
                    bytesUtf8 = export_dateien::geburtstage(rows, export_dateien::Kodierung::Utf8);
                },
                sentence))
            return;
    }
    QBuffer buffer(&bytes), bufferUtf8(&bytesUtf8);
    buffer.open(QIODevice::ReadOnly);
    bufferUtf8.open(QIODevice::ReadOnly);
    saveText(form, buffer, bufferUtf8, verlust,
             QStringLiteral("Geburtstage ") + dialog.dateiVorschlag(QStringLiteral("Alle")), sentence);
}

void act_xmlExecute(CommandHost &form)
{
    static const QString sentence = QStringLiteral(". XML-Export kann nicht erstellt werden.");
    Tdlg_auswahl dialog(form.dialogParent());
    dialog.setHelpContext(help_xml);
    dialog.ckb_geladen->setEnabled(false);
    if (dlg::run(dialog) != QDialog::Accepted)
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
