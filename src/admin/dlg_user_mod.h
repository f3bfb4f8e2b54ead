#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

// "Benutzer anlegen" / "Benutzer änderungen": one account's values and its
// role. OK closes only with a name, a password (when creating) and a chosen
// role; Cancel always closes.
class Tdlg_user_mod : public QDialog
{
    Q_OBJECT

public:
    explicit Tdlg_user_mod(QWidget *parent = nullptr);

    QLineEdit *edt_id;
    QLineEdit *edt_name;
    QLineEdit *edt_sys_name;
    QLineEdit *edt_grpid;
    QLineEdit *edt_grpname;
    QLineEdit *edt_vorname;
    QLineEdit *edt_m_name;
    QLineEdit *edt_nachname;
    QLineEdit *edt_foll;
    QLineEdit *edt_privilege;
    QLineEdit *edt_password;
    QPushButton *btn_pwd;
    QComboBox *cmb_rolle;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;

    // For changing an account: its host stays, and an empty password keeps
    // the one it has (the server shows none to fill in).
    void setChanging();
    // Offers the server's roles for the default role (edt_grpname).
    void setServerRoles(const QStringList &rollen);

    // Replaces the password field's text by its hash.
    void btn_pwdClick();
    void done(int result) override;

private:
    bool m_neu = true;
};
