#include "admin_commands.h"

#include "admin/dlg_passwort.h"
#include "admin/dlg_user.h"
#include "admin/frm_recht.h"
#include "admin/user_db.h"
#include "app/command_host.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "platform/dialogs.h"
#include "platform/messages.h"

#include <QLineEdit>

namespace admin_commands {

void install(CommandHost &form)
{
    form.setCommand(QStringLiteral("acm_pwd"), [&form] { act_passwortExecute(form); });
    form.setCommand(QStringLiteral("acm_user"), [&form] { act_user_ListeExecute(form); });
    form.setCommand(QStringLiteral("acm_rechte"), [&form] { act_rechteExecute(form); });
}

void act_passwortExecute(CommandHost &form)
{
    Tdlg_passwort dialog(form.dialogParent());
    if (dlg::run(dialog) != QDialog::Accepted)
        return;
    const QString alt = dialog.edt_alt->text();
    const QString neu = dialog.edt_neu->text();
    if (neu != dialog.edt_neu_test->text()) {
        msg::error(QStringLiteral("Das Passwort wurde falsch bestätigt"));
        return;
    }
    WaitCursor wait;
    if (user_db().update_pwd(form.sessionUser(), alt, neu) >= 0) {
        form.setSessionPassword(neu);
        msg::information(QStringLiteral("Passwort wurde erfolgreich geändert"));
    }
}

void act_user_ListeExecute(CommandHost &form)
{
    Tdlg_user *dialog = nullptr;
    {
        WaitCursor wait;
        dialog = new Tdlg_user(form.dialogParent());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->db_user = form.sessionUser();
        dialog->db_pwd = form.sessionPassword();
    }
    dlg::run(*dialog);
}

void act_rechteExecute(CommandHost &form)
{
    {
        Tfrm_recht editor(form.dialogParent());
        dlg::run(editor);
        // Reconnecting ends whatever the editor's model still held open.
        if (db_pipe *pipe = form.pipe()) {
            pipe->close_db();
            pipe->open_db();
        }
    }
}

} // namespace admin_commands
