#include "import_commands.h"

#include "app/command_host.h"
#include "masterdata/import_dlg.h"

#include <QFileDialog>

namespace import_commands {

namespace {

Auswahl &auswahl()
{
    static Auswahl a;
    return a;
}

} // namespace

void setAuswahl(Auswahl a)
{
    auswahl() = std::move(a);
}

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("acm_import"), [&form] { act_importExecute(form); });
}

void act_importExecute(CommandHost &form)
{
    const QString path =
        auswahl() ? auswahl()(form.dialogParent())
                  : QFileDialog::getOpenFileName(
                        form.dialogParent(), QStringLiteral("Gäste importieren"), QString(),
                        QStringLiteral("Adressdateien (*.csv *.txt *.tab *.vcf);;Tabellen (*.csv *.txt *.tab);;"
                                       "vCard (*.vcf);;Alle Dateien (*)"));
    if (path.isEmpty())
        return;
    Tdlg_import dialog(path, form.dialogParent());
    if (!dialog.gelesen())
        return;
    dialog.exec();
}

} // namespace import_commands
