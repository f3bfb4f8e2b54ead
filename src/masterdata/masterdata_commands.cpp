#include "masterdata_commands.h"

#include "app/command_host.h"
#include "data/db_pipe.h"
#include "masterdata/listen_dlg.h"
#include "masterdata/stamm_dlg.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QLineEdit>

namespace masterdata_commands {

namespace {

template <typename Editor> void runEditor(CommandHost &form)
{
    {
        Editor dialog(form.dialogParent());
        dlg::run(dialog);
    }
    if (db_pipe *pipe = form.pipe()) {
        pipe->close_db();
        pipe->open_db();
    }
}

} // namespace

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("acm_suchen"), [&form] { act_suchenExecute(form); });
    form.setCommand(QStringLiteral("acm_loeschen"), [&form] { act_loeschenExecute(form); });
    form.setCommand(QStringLiteral("acm_stimme"), [&form] { act_stimmeExecute(form); });
    form.setCommand(QStringLiteral("acm_nummer"), [&form] { act_nummerExecute(form); });
    form.setCommand(QStringLiteral("acm_anrede"), [&form] { act_anredeExecute(form); });
    form.setCommand(QStringLiteral("acm_ort"), [&form] { atc_ortExecute(form); });
}

void act_suchenExecute(CommandHost &form)
{
    QString text;
    {
        Tdlg_suche suche(form.dialogParent());
        if (dlg::run(suche) != QDialog::Accepted)
            return;
        text = suche.led_suchname->text();
    }
    Tdlg_sucherg ergebnis(form.dialogParent());
    db_pipe *pipe = form.pipe();
    if (!pipe)
        return;
    QStringList ids, names, firstnames;
    const int anzahl = pipe->person_suche(text, ids, names, firstnames);
    // An empty list would look like a window that failed to fill; a failed
    // search has said why in its own box and still shows the list.
    if (anzahl == 0) {
        msg::information(QStringLiteral("Kein Gast gefunden, dessen Name und Vorname „%1“ enthalten.").arg(text));
        return;
    }
    ergebnis.setSpalten({ids, names, firstnames}, anzahl);
    if (dlg::run(ergebnis) != QDialog::Accepted)
        return;
    const int nummer = ergebnis.selectedNummer();
    // An empty list (nothing found, or a failed search) leaves nothing to open.
    if (nummer <= 0)
        return;
    form.open_karte(nummer, pipe->get_pername(nummer));
}

void act_loeschenExecute(CommandHost &form)
{
    QStringList ids, names, firstnames, events;
    Tdlg_delete dialog(form.dialogParent());
    db_pipe *pipe = form.pipe();
    const int anzahl = pipe ? pipe->get_personen_liste(ids, names, firstnames, events) : 0;
    dialog.setSpalten({ids, names, firstnames, events}, anzahl);
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    const int nummer = dialog.selectedNummer();
    // The question names everything that goes with the card, as it stands now.
    db_pipe::LoeschUmfang umfang;
    umfang.name = dialog.selected(1) + QLatin1Char(' ') + dialog.selected(2);
    if (pipe && nummer > 0 && !pipe->loesch_umfang(nummer, umfang))
        return;
    if (umfang.name.isEmpty()) // deleted by someone else meanwhile
        umfang.name = dialog.selected(1) + QLatin1Char(' ') + dialog.selected(2);
    if (!msg::confirm(db_pipe::loesch_frage(umfang), help_loeschen_frage))
        return;
    if (pipe && nummer > 0)
        pipe->del_person(nummer, umfang);
}

void act_stimmeExecute(CommandHost &form)
{
    runEditor<Tdlg_stimme>(form);
}

void act_nummerExecute(CommandHost &form)
{
    runEditor<Tdlg_nummer>(form);
}

void act_anredeExecute(CommandHost &form)
{
    runEditor<Tdlg_anrede>(form);
}

void atc_ortExecute(CommandHost &form)
{
    runEditor<Tdlg_ort>(form);
}

} // namespace masterdata_commands
