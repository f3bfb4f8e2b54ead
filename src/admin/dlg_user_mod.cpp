/*
 * Builds the form for one database account and refuses to close with OK until the required entries
 * are present. The constructor lays out the fields for creating an account; a caller changing one
 * calls setChanging before showing the dialog, which makes the host read-only and allows an empty
 * password. The caller also fills cmb_rolle, since it starts empty and OK needs a chosen role. OK
 * and Cancel both end in done, where the entries are checked. Nothing is sent to the server here:
 * the values stay in the public fields for the caller to read.
 */
#include "dlg_user_mod.h"

#include "admin/my_crypt.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tdlg_user_mod::Tdlg_user_mod(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_user_mod"));
    setWindowTitle(QStringLiteral("Benutzer änderungen"));
    // With CustomizeWindowHint only the listed decorations are requested, so the title bar has no
    // close button. Escape still ends in reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(429, 447);
    setProperty("help_keyword", QStringLiteral("Funktion"));

    auto *benutzer = new QGroupBox(QStringLiteral("Benuzer"), this);
    auto *form = new QFormLayout(benutzer);
    // Each call appends a row, so the order of the calls below is the order on screen.
    auto edit = [&](const char *name, const QString &label) {
        auto *e = new QLineEdit(benutzer);
        e->setObjectName(QLatin1String(name));
        form->addRow(label, e);
        return e;
    };
    edt_id = edit("edt_id", QStringLiteral("Benutzer ID"));
    edt_name = edit("edt_name", QStringLiteral("Name"));
    edt_sys_name = edit("edt_sys_name", QStringLiteral("Systemname"));
    edt_grpid = edit("edt_grpid", QStringLiteral("Gruppen ID"));
    edt_grpname = edit("edt_grpname", QStringLiteral("Gruppenname"));
    edt_vorname = edit("edt_vorname", QStringLiteral("Vorname"));
    edt_m_name = edit("edt_m_name", QStringLiteral("Übername"));
    edt_nachname = edit("edt_nachname", QStringLiteral("Nachname"));
    edt_foll = edit("edt_foll", QStringLiteral("Kontrolle"));
    // The field only displays text: it can't be edited, is skipped by the Tab key and takes the
    // window's background colour.
    edt_foll->setReadOnly(true);
    edt_foll->setFocusPolicy(Qt::NoFocus);
    edt_foll->setBackgroundRole(QPalette::Window);
    edt_foll->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
    edt_privilege = edit("edt_privilege", QStringLiteral("Beschrieb"));

    // MariaDB keeps an account's name, host, password and default role; the
    // program keeps its level. Fields nothing would store are not offered.
    const QString nichtGespeichert =
        QStringLiteral("MariaDB speichert zu einem Konto keine Nummern, Personennamen oder Beschreibung.");
    // Disabled fields still accept setText, so a caller can show values in them that the user
    // can't edit.
    for (QLineEdit *e : {edt_id, edt_grpid, edt_vorname, edt_m_name, edt_nachname, edt_privilege}) {
        e->setEnabled(false);
        e->setToolTip(nichtGespeichert);
    }
    // A new account starts with access from everywhere. When changing one, the caller has to
    // overwrite this with the account's real host, because setChanging locks the field but leaves
    // its text alone.
    edt_sys_name->setText(QStringLiteral("%"));
    edt_sys_name->setToolTip(QStringLiteral("Rechner, von dem aus sich das Konto anmelden darf: % von überall, "
                                            "localhost nur von diesem Rechner."));
    edt_grpname->setToolTip(QStringLiteral("Standardrolle des Kontos auf dem Server; leer: keine."));

    edt_password = new QLineEdit(benutzer);
    edt_password->setObjectName(QStringLiteral("edt_password"));
    edt_password->setEchoMode(QLineEdit::Password);
    btn_pwd = new QPushButton(QStringLiteral("verschlüsseln"), benutzer);
    btn_pwd->setObjectName(QStringLiteral("btn_pwd"));
    btn_pwd->setVisible(false);
    btn_pwd->setEnabled(false);
    // The row has no parent yet; addRow hands it to the form, which then owns it.
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(edt_password);
    passwordRow->addWidget(btn_pwd);
    form->addRow(QStringLiteral("Passwort"), passwordRow);

    auto *rolle = new QGroupBox(QStringLiteral("Rolle"), this);
    cmb_rolle = new QComboBox(rolle);
    cmb_rolle->setObjectName(QStringLiteral("cmb_rolle"));
    cmb_rolle->setEditable(false);
    auto *rolleLayout = new QVBoxLayout(rolle);
    rolleLayout->addWidget(cmb_rolle);

    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btn_ok = box->button(QDialogButtonBox::Ok);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = box->button(QDialogButtonBox::Cancel);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(benutzer);
    layout->addWidget(rolle);
    layout->addStretch();
    layout->addWidget(box);

    // QDialog::accept calls the virtual done with Accepted, so the checks there run however the
    // dialog is accepted.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_pwd, &QPushButton::clicked, this, &Tdlg_user_mod::btn_pwdClick);
}

void Tdlg_user_mod::setChanging()
{
    // This is what makes done accept an empty password. Nothing sets it back, so a dialog switched
    // to changing stays that way.
    m_neu = false;
    // The host is part of the account's name on the server.
    edt_sys_name->setReadOnly(true);
    edt_sys_name->setToolTip(QStringLiteral("Rechner, von dem aus sich das Konto anmelden darf."));
    edt_password->setPlaceholderText(QStringLiteral("leer lassen: Passwort bleibt"));
    edt_password->setToolTip(QStringLiteral("Der Server zeigt kein Passwort. Leer lassen, um es zu behalten."));
}

void Tdlg_user_mod::setServerRoles(const QStringList &rollen)
{
    // Without roles the field remains plain free text with the tooltip from the constructor.
    if (rollen.isEmpty())
        return;
    // The line edit owns the completer and deletes it when a later call sets another. It only
    // suggests: a role outside the list can still be typed.
    auto *completer = new QCompleter(rollen, edt_grpname);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    edt_grpname->setCompleter(completer);
    edt_grpname->setToolTip(QStringLiteral("Standardrolle des Kontos auf dem Server; leer: keine. Rollen: ") +
                            rollen.join(QStringLiteral(", ")));
}

void Tdlg_user_mod::btn_pwdClick()
{
    // The hash is 11 ASCII characters, so converting it back from Latin-1 loses nothing. A second
    // call would hash the hash.
    edt_password->setText(QString::fromLatin1(Tmy_crypt().ib_crypt(edt_password->text().toLatin1())));
}

// Returning without calling the base keeps the dialog open with all entries intact. With a name, a
// role and no password, OK closes when changing an account but stops at the first message when
// creating one. Any result other than Accepted skips the checks.
void Tdlg_user_mod::done(int result)
{
    if (result == Accepted) {
        if (edt_name->text().isEmpty() || (m_neu && edt_password->text().isEmpty())) {
            msg::warning(QStringLiteral("Benutzername und Passwort müssen vorhanden sein"));
            return;
        }
        // The text is also empty when the box has no entries or none is selected.
        if (cmb_rolle->currentText().isEmpty()) {
            msg::warning(QStringLiteral("Dem Benutzername muss eine Rolle zugeteilt werden"));
            return;
        }
    }
    QDialog::done(result);
}
