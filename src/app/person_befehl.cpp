// The hand-over of one event's invited guests to the seating program.

#include "app/f_main.h"
#include "card/card_dialogs.h"
#include "data/db_pipe.h"
#include "output/auswahl_dlg.h"
#include "platform/messages.h"
#include "platform/window_finder.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

const QString TMain_Form::person_title = QStringLiteral("Sitzreigen Personenverwaltung");
const QString TMain_Form::person_program = QStringLiteral("person");

void TMain_Form::act_personExecute()
{
    // Looked for before the dialog, so that a copy started meanwhile is not
    // taken for one that ran already.
    const bool laeuft = platform::topLevelWindowExists(person_title);

    Tdlg_auswahl dialog(this);
    dialog.radio_buttons();
    dialog.setHelpContext(person_help_context);
    // The hand-over passes only the guests ticked "Zum Essen eingeladen":
    // the box says so, and cannot be unticked.
    dialog.ckb_geladen->setChecked(true);
    dialog.ckb_geladen->setEnabled(false);
    if (card::runDialog(dialog) != QDialog::Accepted)
        return;
    const QString fest = dialog.fest_auswahl;

    if (m_pipe) {
        QStringList keys, namen, vornamen;
        // Errors of these two escape to the application's handler, before
        // anything is started.
        const int fest_pk = m_pipe->get_gastlist(fest, keys, namen, vornamen);
        if (fest_pk > 0)
            for (int i = 0; i < keys.size(); ++i)
                m_pipe->set_gastlist(keys.at(i).toInt(), namen.at(i), vornamen.at(i), fest_pk);
    }

    if (laeuft) {
        msg::confirmOk(QStringLiteral("Personenverwaltung ist bereits geöffnet!"));
        return;
    }
    startPerson(person_program, fest + QStringLiteral("#DB"));
}

bool TMain_Form::startPerson(const QString &program, const QString &argument)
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
