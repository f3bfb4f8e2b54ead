#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Passwort ändern": old password, new password and its confirmation, each
// masked and at most 8 characters. It closes only when all three are filled
// and the confirmation equals the new password; otherwise the fields are
// emptied and the old password takes the focus. Cancel always closes.
class Tdlg_passwort : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 101;

    explicit Tdlg_passwort(QWidget *parent = nullptr);

    QLineEdit *edt_alt;
    QLineEdit *edt_neu;
    QLineEdit *edt_neu_test;
    QLabel *lbl_alt;
    QLabel *lbl_neu;
    QLabel *lbl_neu_test;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;

    void btn_cancelClick();
    void done(int result) override;
    // Esc is the cancel button.
    void reject() override;
};
