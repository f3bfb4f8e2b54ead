#include "db_frm.h"

#include "data/db_pipe.h"
#include "data/helfer.h"
#include "dlg_teilen.h"
#include "db/db_ini.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/private_server.h"
#include "platform/sharing.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString create_question = QStringLiteral("Datanbank existiert nicht, soll sie angelegt werden?");

} // namespace

const QString Tfrm_db::server_hint =
    QStringLiteral("Mehrere Server (etwa die eines Clusters) mit Komma trennen, einen Port mit Doppelpunkt: "
                   "db1.example.org, db2.example.org:3307. Verbunden wird mit dem ersten, der antwortet; fällt "
                   "er aus, mit dem nächsten.");

namespace {

QLineEdit *addEdit(QGridLayout *grid, const QString &name, const QString &label)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    auto *caption = new QLabel(label);
    caption->setBuddy(edit);
    const int row = grid->rowCount();
    grid->addWidget(caption, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

QPushButton *makeButton(const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    return button;
}

} // namespace

Tfrm_db::Tfrm_db(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_db"));
    setWindowTitle(QStringLiteral("Datenbank Anmeldung"));
    // A caption only: no close, context-help or system-menu buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    edt_user = addEdit(grid, QStringLiteral("edt_user"), QStringLiteral("Benutzer  "));
    edt_pwd = addEdit(grid, QStringLiteral("edt_pwd"), QStringLiteral("Passwort "));
    edt_pwd->setEchoMode(QLineEdit::Password);
    edt_schema = addEdit(grid, QStringLiteral("edt_schema"), QStringLiteral("Schema    "));
    edt_server = addEdit(grid, QStringLiteral("edt_server"), QStringLiteral("Server     "));
    edt_server->setPlaceholderText(QStringLiteral("localhost oder db1, db2:3307"));
    edt_server->setToolTip(QStringLiteral("Ein Server, oder die Server eines Clusters mit Komma getrennt. Die "
                                          "Verbindung geht zum ersten, der antwortet; fällt er aus, zum nächsten."));

    btn_test = makeButton(QStringLiteral("btn_test"), QStringLiteral("Testen"));
    btn_einladung = makeButton(QStringLiteral("btn_einladung"), QStringLiteral("Einladung öffnen…"));
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(btn_einladung);
    testRow->addStretch();
    testRow->addWidget(btn_test);

    mem_db = new QPlainTextEdit;
    mem_db->setObjectName(QStringLiteral("mem_db"));
    mem_db->setReadOnly(true);
    mem_db->setFixedSize(281, 121);
    // The server's texts are long single lines: wrapped, they are read without scrolling.
    mem_db->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Until the first test the report is empty: room for how to name several servers.
    mem_db->setPlaceholderText(server_hint);

    btn_ok = makeButton(QStringLiteral("btn_ok"), QStringLiteral("OK"));
    btn_ok->setEnabled(false);
    // Return in an edit means OK, and does nothing while OK is disabled.
    btn_ok->setDefault(true);
    btn_abbrechen = makeButton(QStringLiteral("btn_abbrechen"), QStringLiteral("Abbrechen"));
    btn_hilfe = makeButton(QStringLiteral("btn_hilfe"), QStringLiteral("Hilfe"));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(btn_ok);
    buttonRow->addWidget(btn_abbrechen);
    buttonRow->addWidget(btn_hilfe);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(17, 12, 17, 12);
    layout->setSpacing(8);
    layout->addLayout(grid);
    layout->addLayout(testRow);
    layout->addWidget(mem_db);
    layout->addStretch();
    layout->addLayout(buttonRow);
    setFixedSize(315, 332);

    connect(btn_test, &QPushButton::clicked, this, &Tfrm_db::btn_testClick);
    connect(btn_einladung, &QPushButton::clicked, this, &Tfrm_db::btn_einladungClick);
    connect(btn_ok, &QPushButton::clicked, this, [this] {
        if (serverList())
            accept();
    });
    connect(btn_abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_hilfe, &QPushButton::clicked, this, [this] { emit helpRequested(help_context); });
    auto *f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, btn_hilfe, &QPushButton::click);
}

std::optional<QString> Tfrm_db::serverList()
{
    QString error;
    const std::optional<QString> servers = db_ini::serverListe(edt_server->text(), &error);
    if (!servers) {
        msg::error(error);
        edt_server->setFocus();
    }
    return servers;
}

void Tfrm_db::btn_testClick()
{
    const std::optional<QString> list = serverList();
    if (!list) {
        mem_db->setPlainText(QStringLiteral("Die Angabe der Server stimmt nicht."));
        btn_ok->setEnabled(false);
        return;
    }
    // As DB.ini will hold it: the servers of an invitation are known by that text.
    const QString server = *list;
    db_pipe pipe;
    try {
        // Log in to the server alone first: the database may not exist yet.
        // A failed login has shown its own box; the next step then fails too.
        // Server "localhost" is the user's private server: started if need be.
        private_server::prepareConnection(server);
        pipe.close_db();
        pipe.open_plus(edt_user->text(), edt_pwd->text(), QString(), server);
        const QString database = edt_schema->text();
        mem_db->clear();
        if (!pipe.exist_schema(database) && msg::confirmYes(create_question)) {
            pipe.create_db(database);
            pipe.close_db();
            pipe.open_plus(edt_user->text(), edt_pwd->text(), database, server);
        }
        const QStringList report = pipe.get_system();
        if (report.size() < 2) {
            mem_db->appendPlainText(
                QStringLiteral("Anmeldung an die Datenbank ist nicht möglich weil die Angaben nicht stimmen."));
            pipe.close_db();
            btn_ok->setEnabled(false);
        } else {
            // First, where it is seen without scrolling.
            const bool checked = !sharing::caFor(server).isEmpty();
            mem_db->setPlainText((checked ? QStringLiteral("Verschlüsselt, Zertifikat geprüft\n") : QString()) +
                                 report.join(QLatin1Char('\n')));
            btn_ok->setEnabled(true);
        }
    } catch (const std::exception &) {
        // The error's text is not shown: the login box (if any) said why.
        mem_db->appendPlainText(QStringLiteral("Anmeldung an die Datenbank ist nicht möglich!"));
        btn_ok->setEnabled(false);
    }
}

void Tfrm_db::btn_einladungClick()
{
    const QString file = dlg::openFile(this, QStringLiteral("Einladung öffnen"), QDir::homePath(),
                                       QStringLiteral("Gastwerk-Einladung (*.gastwerk);;Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    helfer::Invitation invitation;
    DbSettings accepted;
    QString error;
    if (!helfer::lesen(file, &invitation, &error) ||
        !helfer::annehmen(invitation, db_ini::fileName(), &accepted, &error)) {
        msg::error(error);
        return;
    }
    edt_user->setText(accepted.user);
    edt_pwd->setText(accepted.pwd);
    edt_schema->setText(accepted.name);
    edt_server->setText(accepted.server);
    tls_server = accepted.server;
    tls_port = accepted.port;
    tls_ca = accepted.ca;
    btn_testClick();
}

namespace {

// The dialog with the settings of DB.ini. OK saves the entered settings,
// creates the database on request and logs in with them; Cancel logs in
// with the saved settings again unless the caller decides that itself
// (refusal given). Returns whether OK closed it.
bool runDialog(QWidget *parent, const std::function<void(int)> &show_help, bool *creation_declined,
               const QString *refusal)
{
    const QString file = db_ini::fileName();
    const DbSettings saved = db_ini::readOrDefaults(file);

    // On the stack, so that an error escaping below still destroys it.
    Tfrm_db dialog(parent);
    dialog.edt_user->setText(saved.user);
    dialog.edt_pwd->setText(saved.pwd);
    dialog.edt_schema->setText(saved.name);
    dialog.edt_server->setText(saved.server);
    dialog.tls_server = saved.server;
    dialog.tls_port = saved.port;
    dialog.tls_ca = saved.ca;
    if (refusal) {
        // The saved password is the one refused: the user types it anew.
        dialog.edt_pwd->clear();
        dialog.mem_db->setPlainText(QStringLiteral("Der Server hat die Anmeldung abgelehnt.\n"
                                                   "Bitte das Passwort eingeben und\n"
                                                   "mit \"Testen\" prüfen.\n\n") +
                                    *refusal);
        dialog.edt_pwd->setFocus();
    }
    if (show_help)
        QObject::connect(&dialog, &Tfrm_db::helpRequested, &dialog, show_help);
    else
        dialog.btn_hilfe->setEnabled(false);

    db_pipe pipe;
    if (dlg::run(dialog) == QDialog::Accepted) {
        DbSettings entered;
        entered.user = dialog.edt_user->text();
        entered.pwd = dialog.edt_pwd->text();
        entered.name = dialog.edt_schema->text();
        // OK closes only with a list that passes (checked there).
        entered.server = db_ini::serverListe(dialog.edt_server->text(), nullptr).value_or(dialog.edt_server->text());
        // The invited servers, all or some of them, in any order: still
        // reached only with the invitation's TLS.
        const QStringList invited = db_ini::serverEintraege(dialog.tls_server);
        const QStringList chosen = db_ini::serverEintraege(entered.server);
        if (!chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), [&invited](const QString &server) {
                return invited.contains(server, Qt::CaseInsensitive);
            })) {
            entered.port = dialog.tls_port;
            entered.ca = dialog.tls_ca;
        }
        // Nothing changed: the file stays as it is, byte for byte (the
        // password would be sealed anew).
        DbSettings now;
        QString ignored;
        const bool same = db_ini::read(file, now, &ignored) == db_ini::Lesen::Gelesen && now.user == entered.user &&
                          now.pwd == entered.pwd && now.name == entered.name && now.server == entered.server &&
                          now.port == entered.port && now.ca == entered.ca;
        if (!same)
            db_ini::write(file, entered);
        // The test has left the connection logged in to the chosen server.
        if (!pipe.exist_schema(entered.name)) {
            // No: there is no database to log in to, so no login is tried.
            if (!msg::confirmYes(create_question)) {
                if (creation_declined)
                    *creation_declined = true;
                pipe.close_db();
                return true;
            }
            pipe.create_db(entered.name);
        }
        pipe.close_db();
        pipe.open_plus(entered.user, entered.pwd, entered.name, entered.server);
        return true;
    }
    pipe.close_db();
    if (!refusal) {
        // Whatever the test connected to gives way to the saved settings
        // (an invitation accepted in the dialog is saved already).
        const DbSettings now = db_ini::readOrDefaults(file);
        pipe.open_plus(now.user, now.pwd, now.name, now.server);
    }
    return false;
}

} // namespace

void run_db_dialog(QWidget *parent, int open_cards, const std::function<void(int)> &show_help, bool *creation_declined)
{
    if (creation_declined)
        *creation_declined = false;
    if (open_cards >= 1) {
        msg::information(QStringLiteral("Es sind noch Karteikarten offen. Bitte alles schliessen."));
        return;
    }
    runDialog(parent, show_help, creation_declined, nullptr);
}

bool ask_login_again(QWidget *parent, const QString &refusal, const std::function<void(int)> &show_help,
                     bool *creation_declined)
{
    if (creation_declined)
        *creation_declined = false;
    return runDialog(parent, show_help, creation_declined, &refusal);
}
