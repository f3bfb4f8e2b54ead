// The main window's commands that open record cards.

#include "app/app_help.h"
#include "app/f_main.h"
#include "app/gastwerk_app.h"
#include "card/card_dialogs.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "platform/messages.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

void TMain_Form::act_neuExecute()
{
    try {
        // Owned by its child window in the QMdiArea, released when it closes.
        auto *karte = new Tf_child_form(this);
        karte->setCaption(QStringLiteral("Leere Karteikarte ") + QString::number(fenster_nr));
        karte->fenster_nr = fenster_nr;
        karte->setHelpContext(121);
        connect(karte, &Tf_child_form::helpRequested, karte, AppHelp);
        ++fenster_nr;
        karte->subWindow()->show();
        karte->edt_name->setFocus();
    } catch (const std::exception &e) {
        msg::error(error_text(e) + QStringLiteral(" Es konnte kein neue Karteikarte angelegt werden."),
                   error_details(e));
    }
}

Tf_child_form *TMain_Form::open_karte(int nummer, const QString &caption)
{
    auto *karte = new Tf_child_form(this);
    karte->fenster_nr = fenster_nr;
    karte->person_nr = nummer;
    karte->setCaption(caption);
    karte->setHelpContext(Tf_child_form::help_context);
    connect(karte, &Tf_child_form::helpRequested, karte, AppHelp);
    connect(karte, &Tf_child_form::gespeichert, this, &TMain_Form::datenGeaendert);
    ++fenster_nr;
    karte->zeig_person(nummer);
    karte->subWindow()->show();
    return karte;
}

void TMain_Form::act_oeffnenExecute()
{
    Tdlg_name dialog(this);
    connect(&dialog, &Tdlg_name::helpRequested, &dialog, AppHelp);
    if (card::runDialog(dialog) != QDialog::Accepted)
        return;
    const QTreeWidgetItem *knoten = dialog.trev_name->currentItem();
    // Only a guest node (below its event) names a guest; an event node's
    // caption is the event's name, whatever digits it starts with.
    if (!knoten || !knoten->parent())
        return;
    QString name;
    const int nummer = Tdlg_name::nodeNumber(knoten->text(0), &name);
    if (nummer > 0)
        open_karte(nummer, name);
}

bool TMain_Form::karten_abschliessen()
{
    for (QMdiSubWindow *w : mdiArea()->subWindowList())
        if (auto *karte = qobject_cast<Tf_child_form *>(w->widget()); karte && !karte->frage_speichern())
            return false;
    return true;
}
