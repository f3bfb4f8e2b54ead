/*
 * Binds the acm_import command to a handler that asks for an address file, lets the import
 * dialog's constructor read it, and runs the dialog only when that reading succeeded.
 */
#include "import_commands.h"

#include "app/command_host.h"
#include "masterdata/import_dlg.h"
#include "platform/dialogs.h"


namespace import_commands {

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("acm_import"), [&form] { act_importExecute(form); });
}

void act_importExecute(CommandHost &form)
{
    const QString path =
        dlg::openFile(form.dialogParent(), QStringLiteral("Gäste importieren"), QString(),
                      QStringLiteral("Adressdateien (*.csv *.txt *.tab *.vcf);;Tabellen (*.csv *.txt *.tab);;"
                                     "vCard (*.vcf);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    Tdlg_import dialog(path, form.dialogParent());
    // The constructor has already shown the reason.
    if (!dialog.gelesen())
        return;
    dlg::run(dialog);
}

} // namespace import_commands
