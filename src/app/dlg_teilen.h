#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// "Gemeinsam planen": whether the private server is shared, switching
// sharing on and off, inviting a helper (and telling what to hand over and
// how) and the list of helpers with removing. All decisions are the core's
// (sharing, helfer); the dialog collects values and shows outcomes.
class Tdlg_teilen : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 122;

    // folder: the private server's; schema: the database helpers are
    // invited to. fast: for throwaway test servers only.
    Tdlg_teilen(const QString &folder, const QString &schema, QWidget *parent = nullptr, bool fast = false);

    QLabel *lbl_status;
    QLineEdit *edt_adresse;
    QLineEdit *edt_port;
    QPushButton *btn_ein;
    QPushButton *btn_aus;
    QLineEdit *edt_name;
    // The account the name gives ("Konto: Trauzeugin_Lena").
    QLabel *lbl_konto;
    QComboBox *cmb_recht;
    // The other servers of a cluster, named in the invitation after the
    // shared address; empty for the one server of this computer.
    QLineEdit *edt_weitere;
    QPushButton *btn_einladen;
    QPlainTextEdit *mem_anleitung;
    QTreeWidget *lst_helfer;
    QPushButton *btn_entfernen;
    QPushButton *btn_hilfe;
    QPushButton *btn_schliessen;

    void refresh();
    void serverRestarted();
    void teilenEin();
    void teilenAus();
    void einladen();
    void entfernen();

signals:
    void helpRequested(int context);

private:
    QString m_folder;
    QString m_schema;
    bool m_fast;
};
