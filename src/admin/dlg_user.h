#pragma once

#include "data/db_pipe.h"

#include <QDialog>
#include <QStringList>

class QHeaderView;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTableWidget;
class Tdlg_user_mod;

// "DB User Liste": the server's accounts in ten columns under a header bar
// that sets the column widths. The commands are reached through the context
// menu pom_user only. The list is read again whenever the dialog becomes the
// active window and after every successful command.
class Tdlg_user : public QDialog
{
    Q_OBJECT

public:
    explicit Tdlg_user(QWidget *parent = nullptr);
    ~Tdlg_user() override;

    // Kept from the main window; used for nothing else.
    QString db_user;
    QString db_pwd;

    QHeaderView *hct_user;
    QTableWidget *stg_user;
    QPushButton *btn_ok;
    QMenu *pom_user;
    QAction *NeuerUser1;
    QAction *Userbearbeiten1;
    QAction *Userlschen1;
    QAction *mnu_aktiv;
    QAction *mnu_inaktiv;
    QPushButton *btn_neu;
    QPushButton *btn_delete;
    QPushButton *btn_mod;
    QLabel *lbl_user;

    void schreib();
    void btn_neuClick();
    void btn_modClick();
    void btn_deleteClick();
    void mnu_aktivClick();
    void mnu_inaktivClick();

protected:
    bool event(QEvent *e) override;

private:
    void setColumnWidths();
    QString selectedName() const;
    QString selectedCell(int column) const;
    void offerServerRoles(Tdlg_user_mod &dialog);
    void aktiv(bool flag);

    db_pipe m_pipe;
    QStringList m_uid, m_gid, m_name, m_vorname, m_m_name, m_nachname, m_sys_name, m_grp_name, m_privileg, m_aktiv;
    // Set when a refresh failed: its error box hands the activation back to
    // the dialog, which must not read (and fail) again and again.
    bool m_skipActivation = false;
};
