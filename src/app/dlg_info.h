#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Info über Rufregister": program and maker, with the program and database
// versions read each time the dialog becomes active.
class Tdlg_info : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 116;
    static const QString maker;
    static const QString web_page;

    explicit Tdlg_info(QWidget *parent = nullptr);

    // Fills lbl_prog and lbl_db through a db_pipe of its own; a failed read
    // shows its box and leaves "?.?.?.?" after the label's text.
    void FormActivate();
    // Opens url with the desktop's handler.
    void LinkLabel1LinkClick(const QString &url);

    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *lbl_client;
    QLabel *lbl_prog;
    QLabel *lbl_db;
    QLabel *lbl_hersteller;
    QLabel *Comments;
    QLabel *Label1;
    QLabel *LinkLabel1;
    QPushButton *btn_ok;

protected:
    bool event(QEvent *event) override;

private:
    bool m_failed = false;
    bool m_reading = false;
};
