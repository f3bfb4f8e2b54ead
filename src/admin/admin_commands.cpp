#include "admin_commands.h"

#include "admin/dlg_passwort.h"
#include "admin/dlg_user.h"
#include "admin/frm_recht.h"
#include "admin/user_db.h"
#include "app/f_main.h"
#include "app/wait_cursor.h"
#include "data/db_pipe.h"
#include "platform/messages.h"

#include <QLineEdit>

namespace admin_commands {

void install(TMain_Form &form)
{
    form.setCommand(QStringLiteral("acm_pwd"), [&form] { act_passwortExecute(form); });
    form.setCommand(QStringLiteral("acm_user"), [&form] { act_user_ListeExecute(form); });
    form.setCommand(QStringLiteral("acm_rechte"), [&form] { act_rechteExecute(form); });
}

void act_passwortExecute(TMain_Form &form)
{
    Tdlg_passwort dialog(&form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString alt = dialog.edt_alt->text();
    const QString neu = dialog.edt_neu->text();
    if (neu != dialog.edt_neu_test->text()) {
        msg::error(QStringLiteral("Das Passwort wurde falsch bestätigt"));
        return;
    }
    WaitCursor wait;
    if (user_db().update_pwd(form.db_user, alt, neu) >= 0) {
        form.db_pwd = neu;
        msg::information(QStringLiteral("Passwort wurde erfolgreich geändert"));
    }
}

void act_user_ListeExecute(TMain_Form &form)
{
    Tdlg_user *dialog = nullptr;
    {
        WaitCursor wait;
        dialog = new Tdlg_user(&form);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->db_user = form.db_user;
        dialog->db_pwd = form.db_pwd;
    }
    dialog->exec();
}

void act_rechteExecute(TMain_Form &form)
{
    {
        Tfrm_recht editor(&form);
        editor.exec();
        // Reconnecting ends whatever the editor's model still held open.
        if (db_pipe *pipe = form.pipe()) {
            pipe->close_db();
            pipe->open_db();
        }
    }
}

} // namespace admin_commands
