// The commands that open record cards in the card area of a command host.

#include "karten_befehle.h"

#include "app/app_help.h"
#include "app/command_host.h"
#include "app/gastwerk_app.h"
#include "card/dlg_name.h"
#include "card/f_karteikarte.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>

namespace karten_befehle {

void act_neuExecute(CommandHost &host)
{
    try {
        // Owned by its child window in the QMdiArea, released when it closes.
        auto *karte = new Tf_child_form(&host);
        const int nr = host.fenster_nr_plus();
        karte->setCaption(QStringLiteral("Leere Karteikarte ") + QString::number(nr));
        karte->fenster_nr = nr;
        karte->setHelpContext(121);
        QObject::connect(karte, &Tf_child_form::helpRequested, karte, AppHelp);
        karte->subWindow()->show();
        karte->edt_name->setFocus();
    } catch (const std::exception &e) {
        msg::error(error_text(e) + QStringLiteral(" Es konnte kein neue Karteikarte angelegt werden."),
                   error_details(e));
    }
}

Tf_child_form *open_karte(CommandHost &host, int nummer, const QString &caption)
{
    auto *karte = new Tf_child_form(&host);
    karte->fenster_nr = host.fenster_nr_plus();
    karte->person_nr = nummer;
    karte->setCaption(caption);
    karte->setHelpContext(Tf_child_form::help_context);
    QObject::connect(karte, &Tf_child_form::helpRequested, karte, AppHelp);
    QObject::connect(karte, &Tf_child_form::gespeichert, karte, [&host] { host.karteGespeichert(); });
    karte->zeig_person(nummer);
    karte->subWindow()->show();
    return karte;
}

void act_oeffnenExecute(CommandHost &host)
{
    Tdlg_name dialog(host.dialogParent());
    QObject::connect(&dialog, &Tdlg_name::helpRequested, &dialog, AppHelp);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    const QTreeWidgetItem *knoten = dialog.trev_name->currentItem();
    // Only a guest node (below its event) names a guest; an event node's
    // caption is the event's name, whatever digits it starts with.
    if (!knoten || !knoten->parent())
        return;
    QString name;
    const int nummer = Tdlg_name::nodeNumber(knoten->text(0), &name);
    if (nummer > 0)
        host.open_karte(nummer, name);
}

bool karten_abschliessen(CommandHost &host)
{
    for (QMdiSubWindow *w : host.mdiArea()->subWindowList())
        if (auto *karte = qobject_cast<Tf_child_form *>(w->widget()); karte && !karte->frage_speichern())
            return false;
    return true;
}

} // namespace karten_befehle
