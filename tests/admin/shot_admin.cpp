// Saves pictures of the administration windows for the screenshots in docs/:
// the rights editor, the user list, the account dialog of its first row
// (changing) and for a new account, and the password dialog. Logs in with
// the settings of DB.ini; the accounts are the server's, as
// scripts/screenshots makes them.
//
//   gastwerk-shots-admin <out-dir>

#include "admin/dlg_passwort.h"
#include "admin/dlg_user.h"
#include "admin/dlg_user_mod.h"
#include "admin/frm_recht.h"
#include "app/gastwerk_app.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "platform/messagebox_widgets.h"
#include "platform/messages.h"

#include "shot_util.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    GastwerkApp app(argc, argv);
    app.loadGermanTranslations();
    platform::WidgetMessageService messages;
    const msg::ServiceScope boxes(messages);
    QTextStream err(stderr);
    QDir out;
    Tdm_main dm;
    db_pipe pipe;
    if (const int failed = openDemoShots("gastwerk-shots-admin", err, out, pipe))
        return failed;

    {
        Tfrm_recht recht;
        recht.editor()->grid()->setCurrentIndex(recht.editor()->model()->index(1, 1));
        if (!saveShot(recht, out.filePath(QStringLiteral("rechte.png")), err))
            return 1;
    }

    Tdlg_user liste;
    liste.schreib();
    liste.stg_user->selectRow(0);
    if (!saveShot(liste, out.filePath(QStringLiteral("user_liste.png")), err))
        return 1;
    bool ok = true;
    FakeDialogs dialogs;
    dialogs.answerDialogs([&](QDialog &d) {
        auto &mod = static_cast<Tdlg_user_mod &>(d);
        ok = saveShot(mod, out.filePath(QStringLiteral("user_aendern.png")), err);
        return int(QDialog::Rejected);
    });
    liste.btn_modClick();
    if (!ok)
        return 1;
    dialogs.answerDialogs([&](QDialog &d) {
        auto &mod = static_cast<Tdlg_user_mod &>(d);
        mod.edt_name->setText(QStringLiteral("CARLA"));
        mod.edt_password->setText(QStringLiteral("geheim"));
        mod.cmb_rolle->setCurrentIndex(1);
        ok = saveShot(mod, out.filePath(QStringLiteral("user_anlegen.png")), err);
        return int(QDialog::Rejected);
    });
    liste.btn_neuClick();
    if (!ok)
        return 1;

    Tdlg_passwort passwort;
    passwort.edt_alt->setText(QStringLiteral("geheim"));
    passwort.edt_neu->setText(QStringLiteral("neu123"));
    return saveShot(passwort, out.filePath(QStringLiteral("passwort.png")), err) ? 0 : 1;
}
