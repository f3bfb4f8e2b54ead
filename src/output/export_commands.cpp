#include "export_commands.h"

#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "output/auswahl_dlg.h"
#include "output/export_dateien.h"
#include "output/save_dialog.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QGuiApplication>

#include <exception>
#include <functional>

namespace export_commands {

namespace {

// Reads the rows and builds the file's bytes; false after the box for an
// error while building (a failed read has shown its own box already).
bool build(const std::function<QByteArray()> &make, QByteArray &bytes, const QString &sentence)
{
    try {
        bytes = make();
        return true;
    } catch (const std::exception &e) {
        msg::error(error_text(e) + sentence);
        return false;
    }
}

// The chosen events' names as shown in the selection: the name the save
// dialog suggests ("Hochzeit"; several joined by "-"; else the fallback).
QString vorschlag(const Tdlg_auswahl &auswahl, const QString &sonst)
{
    QStringList namen;
    for (const QCheckBox *box : auswahl.chk_fest)
        if (box->isChecked())
            namen << box->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    QString name = namen.isEmpty() || namen.size() > 3 ? sonst : namen.join(QLatin1Char('-'));
    // Not a path, and no point: the extension of the chosen type is added.
    static const QRegularExpression verboten(QStringLiteral("[/\\\\:*?\"<>|.]"));
    name.replace(verboten, QStringLiteral("_"));
    return name.trimmed().isEmpty() ? sonst : name.trimmed();
}

// Asks for the file and writes it. The hourglass is not shown over the save
// dialog, only while the file is written. The name is suggested in the folder
// used last; the overwrite question is asked for the name that will be
// written, extension included.
void save(TMain_Form &form, const QByteArray &bytes, const QList<int> &filters, const QString &suggestion,
          const std::function<QString(const TSaveDialog &)> &name, const QString &sentence)
{
    TSaveDialog &dialog = form.SaveDialog();
    dialog.anbieten(filters);
    const QString folder = dialog.FileName.isEmpty() ? QString() : QFileInfo(dialog.FileName).absolutePath();
    dialog.FileName = folder.isEmpty() ? suggestion : QDir(folder).filePath(suggestion);
    if (!dialog.Execute(&form))
        return;
    const QString path = name(dialog);
    if (QFileInfo::exists(path) &&
        !msg::confirm(QStringLiteral("Die Datei %1 existiert bereits. Soll sie überschrieben werden?")
                          .arg(QDir::toNativeSeparators(path))))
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
    QByteArray bytes;
    {
        WaitCursor wait;
        export_dateien::AdressDatei datei;
        int read = -1;
        const bool built = build(
            [&] {
                read = form.pipe()->export_person(dialog.fest_ids, dialog.nummer_ids,
                                                  [&datei](const ExportZeile &row) { datei.add(row); });
                return datei.bytes();
            },
            bytes, sentence);
        if (!built || read < 0)
            return;
    }
    save(form, bytes, TSaveDialog::text_filters, vorschlag(dialog, QStringLiteral("Adressen")), textFileName,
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
        if (!build([&] { return export_dateien::geburtstage(rows); }, bytes, sentence))
            return;
    }
    save(form, bytes, TSaveDialog::text_filters,
         QStringLiteral("Geburtstage ") + vorschlag(dialog, QStringLiteral("Alle")), textFileName, sentence);
}

void act_xmlExecute(TMain_Form &form)
{
    static const QString sentence = QStringLiteral(". XML-Export kann nicht erstellt werden.");
    Tdlg_auswahl dialog(&form);
    dialog.setHelpContext(help_xml);
    dialog.ckb_geladen->setEnabled(false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QByteArray bytes;
    {
        WaitCursor wait;
        export_dateien::XmlDatei datei;
        int read = -1;
        const bool built = build(
            [&] {
                if (form.pipe())
                    read = form.pipe()->export_person(dialog.fest_ids, dialog.nummer_ids,
                                                      [&datei](const ExportZeile &row) { datei.add(row); });
                return read < 0 ? QByteArray() : datei.finish();
            },
            bytes, sentence);
        if (!built)
            return;
        if (read < 0) {
            msg::error(QStringLiteral("Das Erstellen des XML-Exportes ist nicht möglich") + sentence);
            return;
        }
    }
    form.SaveDialog().FilterIndex = export_dateien::filter_xml;
    save(
        form, bytes, TSaveDialog::xml_filters, vorschlag(dialog, QStringLiteral("Adressen")),
        [](const TSaveDialog &d) { return export_dateien::mit_xml_endung(d.FileName); }, sentence);
}

} // namespace export_commands
