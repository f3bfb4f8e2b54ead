// Saves a picture of the connection dialog after a successful test, for the
// screenshots in docs/. The dialog runs as the command "Datenbank" runs it,
// with the settings of DB.ini (defaults when missing); user, schema and
// server may be given instead. The password only ever comes from DB.ini.
// The dialog is cancelled afterwards, so DB.ini stays as it was.
//
//   gastwerk-shots-dbfrm <out.png> [user [schema [server]]]
//
// With --abgelehnt, the dialog as the start offers it when the server has
// refused the password of DB.ini (a wrong one is tried for real first).
//
//   gastwerk-shots-dbfrm --abgelehnt <out.png>
//
// With --liste, the dialog before any test with the servers typed into its
// Server field: the empty report says how several servers are entered.
//
//   gastwerk-shots-dbfrm --liste <out.png> <servers>

#include "app/db_frm.h"
#include "data/db_pipe.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>

#include <functional>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 5) {
        err << "usage: gastwerk-shots-dbfrm <out.png> [user [schema [server]]]\n";
        return 2;
    }

    Tdm_main dm;
    int result = 1;
    // The dialog is shown as the program shows it, pictured, then cancelled.
    FakeDialogs dialogs;
    const auto answer = [&](const std::function<void(Tfrm_db &)> &picture) {
        dialogs.answerDialog([&, picture](QDialog &shown) {
            auto *dialog = qobject_cast<Tfrm_db *>(&shown);
            if (!dialog) {
                err << "the dialog did not open\n";
                return int(QDialog::Rejected);
            }
            FakeDialogs::showModal(shown);
            picture(*dialog);
            dialog->reject();
            return int(QDialog::Rejected);
        });
    };
    if (args.at(1) == QLatin1String("--abgelehnt") && args.size() == 3) {
        const DbSettings saved = db_ini::readOrDefaults(db_ini::fileName());
        bool refused = false;
        QString reason;
        db_pipe().try_open_plus(saved.user, saved.pwd + QStringLiteral("-falsch"), saved.name, saved.server, &refused,
                                &reason);
        if (!refused) {
            err << "the server did not refuse: " << reason << '\n';
            return 1;
        }
        answer([&](Tfrm_db &dialog) {
            QApplication::processEvents();
            if (!dialog.grab().save(args.at(2)))
                err << "cannot write " << args.at(2) << '\n';
            else
                result = 0;
        });
        ask_login_again(nullptr, reason);
        return result;
    }
    if (args.at(1) == QLatin1String("--liste") && args.size() == 4) {
        answer([&](Tfrm_db &dialog) {
            dialog.edt_server->setText(args.at(3));
            dialog.edt_server->setFocus();
            dialog.edt_server->setCursorPosition(args.at(3).size());
            QApplication::processEvents();
            if (!dialog.grab().save(args.at(2)))
                err << "cannot write " << args.at(2) << '\n';
            else
                result = 0;
        });
        run_db_dialog(nullptr, 0);
        return result;
    }
    answer([&](Tfrm_db &dialog) {
        if (args.size() > 2)
            dialog.edt_user->setText(args.at(2));
        if (args.size() > 3)
            dialog.edt_schema->setText(args.at(3));
        if (args.size() > 4)
            dialog.edt_server->setText(args.at(4));
        dialog.btn_test->click();
        QApplication::processEvents();
        if (!dialog.btn_ok->isEnabled())
            err << "test failed: " << dialog.mem_db->toPlainText() << '\n';
        else if (!dialog.grab().save(args.at(1)))
            err << "cannot write " << args.at(1) << '\n';
        else
            result = 0;
    });
    run_db_dialog(nullptr, 0);
    return result;
}
