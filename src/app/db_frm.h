#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The connection dialog: four connection settings, a test against the
// server and the test report. OK becomes usable only after a successful
// test; what OK and Cancel mean for DB.ini and the connection is decided by
// run_db_dialog, the dialog itself only tests.
class Tfrm_db : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 107;
    // Shown in the empty report: how several servers are entered.
    static const QString server_hint;

    explicit Tfrm_db(QWidget *parent = nullptr);

    QLineEdit *edt_user;
    QLineEdit *edt_pwd;
    QLineEdit *edt_schema;
    // One server, or several of a cluster separated by commas, each with
    // ":port" where it is not the usual one.
    QLineEdit *edt_server;
    QPushButton *btn_test;
    QPlainTextEdit *mem_db;
    QPushButton *btn_ok;
    QPushButton *btn_abbrechen;
    QPushButton *btn_hilfe;
    // "Einladung öffnen…": takes a helper's invitation file.
    QPushButton *btn_einladung;

    // The port and authority of the server named tls_server (from DB.ini or
    // an accepted invitation); they stay with the connection while the
    // server entered is that one.
    QString tls_server;
    int tls_port = 0;
    QString tls_ca;

    // Logs in with the entered settings (creating the database when the
    // user agrees), writes the server report into mem_db and enables OK on
    // success. Leaves the connection as the test made it; never closes the
    // dialog and lets no error escape.
    void btn_testClick();
    // Reads an invitation chosen by the user, stores it in DB.ini (with the
    // authority beside it), fills in the fields and tests the connection.
    void btn_einladungClick();
    // The servers entered, as DB.ini keeps them; a list that does not pass
    // shows its German reason and gives nothing.
    std::optional<QString> serverList();

signals:
    // "Hilfe" or F1: the help topic of this dialog.
    void helpRequested(int context);
};

// The command "Datenbank": refuses while record cards are open, otherwise
// runs the dialog modally with the settings of DB.ini. OK saves the entered
// settings (password protected), creates the database on request and
// reconnects with them; any other end reconnects with the saved settings.
// The caller's session fields and rights stay untouched. Errors of
// exist_schema/create_db after OK and a DB.ini that cannot be written
// escape as AppError, for the application-wide handler.
// show_help receives the dialog's help requests; without it the Hilfe
// button is disabled.
// creation_declined, when given, tells whether the user answered No to
// creating the database: nothing more is tried then.
void run_db_dialog(QWidget *parent, int open_cards, const std::function<void(int)> &show_help = {},
                   bool *creation_declined = nullptr);

// At the start, when the server refused the login of DB.ini (access denied):
// the same dialog with the user, database and server of DB.ini, the password
// empty for typing anew and refusal (the server's text) in the report. OK
// works as in run_db_dialog, so DB.ini then holds the new password
// protected as always; Cancel leaves DB.ini and the closed connection as
// they are. Returns whether the dialog was confirmed.
bool ask_login_again(QWidget *parent, const QString &refusal, const std::function<void(int)> &show_help = {},
                     bool *creation_declined = nullptr);
