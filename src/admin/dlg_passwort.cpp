/*
 * Asks for a password change and lets done() decide whether the dialog may close. OK reaches
 * done() through QDialog::accept(), while Cancel and Esc go through btn_cancelClick(), which first
 * makes the fields pass the check. The dialog changes no password itself: the caller reads the
 * edits after exec() returned Accepted.
 */
#include "dlg_passwort.h"

#include "app/hint.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *maskedEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    // The style property takes a character code; 42 is the asterisk.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    edit->setMaxLength(8);
    return edit;
}

} // namespace

Tdlg_passwort::Tdlg_passwort(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_passwort"));
    setWindowTitle(QStringLiteral("Passwort ändern"));
    // CustomizeWindowHint drops the default title bar buttons, so only the title is left.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(225, 126);
    setProperty("help_context", help_context);
    setProperty("help_keyword", QStringLiteral("Funktion"));

    edt_alt = maskedEdit("edt_alt", this);
    edt_neu = maskedEdit("edt_neu", this);
    edt_neu_test = maskedEdit("edt_neu_test", this);
    lbl_alt = new QLabel(QStringLiteral("altes Passwort"), this);
    lbl_alt->setObjectName(QStringLiteral("lbl_alt"));
    lbl_neu = new QLabel(QStringLiteral("neues Passwort"), this);
    lbl_neu->setObjectName(QStringLiteral("lbl_neu"));
    lbl_neu_test = new QLabel(QStringLiteral("Passwort bestätigen"), this);
    lbl_neu_test->setObjectName(QStringLiteral("lbl_neu_test"));

    btn_ok = new QPushButton(tr("OK"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    btn_ok->setProperty("hint", QStringLiteral("OK|Daten speichern"));
    btn_ok->setToolTip(hint::shortPart(btn_ok->property("hint").toString()));
    btn_ok->setStatusTip(hint::longPart(btn_ok->property("hint").toString()));
    btn_cancel = new QPushButton(tr("Abbrechen"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setProperty("hint", QStringLiteral("Abbrechen|Daten verwerfen"));
    btn_cancel->setToolTip(hint::shortPart(btn_cancel->property("hint").toString()));
    btn_cancel->setStatusTip(hint::longPart(btn_cancel->property("hint").toString()));
    // Without autoDefault, Enter triggers OK even while Cancel has the focus.
    btn_cancel->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(4);
    grid->addWidget(edt_alt, 0, 0);
    grid->addWidget(lbl_alt, 0, 1);
    grid->addWidget(edt_neu, 1, 0);
    grid->addWidget(lbl_neu, 1, 1);
    grid->addWidget(edt_neu_test, 2, 0);
    grid->addWidget(lbl_neu_test, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &Tdlg_passwort::btn_cancelClick);
}

// This overwrites what was typed, so after a cancel the edits hold the filler and the caller has
// to go by the result code.
void Tdlg_passwort::btn_cancelClick()
{
    // Filled alike, the fields pass the closing check.
    for (QLineEdit *edit : {edt_alt, edt_neu, edt_neu_test})
        edit->setText(QStringLiteral("AA"));
    done(Rejected);
}

// QDialog's own reject() would call done(Rejected) directly, and with empty or unequal fields the
// dialog would refuse to close.
void Tdlg_passwort::reject()
{
    btn_cancelClick();
}

// The check applies to every result code, Rejected included. With "abc" as the new password and
// "abd" as its confirmation, all three fields are cleared, and returning without QDialog::done()
// keeps exec() running.
void Tdlg_passwort::done(int result)
{
    const bool filled = !edt_alt->text().isEmpty() && !edt_neu->text().isEmpty() && !edt_neu_test->text().isEmpty();
    if (!filled || edt_neu->text() != edt_neu_test->text()) {
        edt_alt->clear();
        edt_neu->clear();
        edt_neu_test->clear();
        edt_alt->setFocus();
        return;
    }
    QDialog::done(result);
}
