// The hand-over of one event's invited guests to the seating program.

#include "person_befehl.h"

#include "app/command_host.h"
#include "data/db_pipe.h"
#include "output/auswahl_dlg.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/window_finder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace person_befehl {

QString title()
{
    return QStringLiteral("Sitzreigen Personenverwaltung");
}

QString program()
{
    return QStringLiteral("person");
}

void act_personExecute(CommandHost &host)
{
    // Looked for before the dialog, so that a copy started meanwhile is not
    // taken for one that ran already.
    const bool laeuft = platform::topLevelWindowExists(title());

    Tdlg_auswahl dialog(host.dialogParent());
    dialog.radio_buttons();
    dialog.setHelpContext(help_context);
    // The hand-over passes only the guests ticked "Zum Essen eingeladen":
    // the box says so, and cannot be unticked.
    dialog.ckb_geladen->setChecked(true);
    dialog.ckb_geladen->setEnabled(false);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    const QString fest = dialog.fest_auswahl;

    if (db_pipe *pipe = host.pipe()) {
        QStringList keys, namen, vornamen;
        // Errors of these two escape to the application's handler, before
        // anything is started.
        const int fest_pk = pipe->get_gastlist(fest, keys, namen, vornamen);
        if (fest_pk > 0)
            for (int i = 0; i < keys.size(); ++i)
                pipe->set_gastlist(keys.at(i).toInt(), namen.at(i), vornamen.at(i), fest_pk);
    }

    if (laeuft) {
        msg::confirmOk(QStringLiteral("Personenverwaltung ist bereits geöffnet!"));
        return;
    }
    startPerson(program(), fest + QStringLiteral("#DB"));
}

bool startPerson(const QString &program, const QString &argument)
{
    const QString path = platform::findProgram(program);
    if (path.isEmpty()) {
        msg::error(QStringLiteral("Das Sitzordnungsprogramm „%1“ fehlt: es wurde weder neben Gastwerk (%2) "
                                  "noch im Suchpfad gefunden. Bitte Gastwerk vollständig installieren; "
                                  "die Gästeliste wurde übergeben.")
                       .arg(program, QCoreApplication::applicationDirPath()));
        return false;
    }
    if (!platform::startDetached(path, {argument})) {
        msg::error(QStringLiteral("Das Sitzordnungsprogramm „%1“ konnte nicht gestartet werden; "
                                  "die Gästeliste wurde übergeben.")
                       .arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

} // namespace person_befehl
