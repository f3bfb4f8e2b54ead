#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;

// "Namenliste": the events with their guests as a tree, to pick the guest
// whose card opens. Filled when created; a double-click is OK.
class Tdlg_name : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 105;

    explicit Tdlg_name(QWidget *parent = nullptr);

    // A guest node's text "12 Muster Hans": the number before the first blank
    // (0 when that is not a number) and the display name after it.
    static int nodeNumber(const QString &text, QString *displayName = nullptr);

    QLabel *lbl_wer;
    QTreeWidget *trev_name;
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
    QPushButton *btn_hilfe;

signals:
    void helpRequested(int context);

protected:
    void showEvent(QShowEvent *event) override;
};
