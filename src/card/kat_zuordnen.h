#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QScrollArea;

// "Fest zuordnen": one check box per event, in the order of the event keys,
// built anew from the database for each opening. The card decides what OK
// means; the dialog only holds the choice.
class Tdlg_kat_zuordnen : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 102;
    // Beyond this many events the boxes scroll instead of growing the dialog.
    static constexpr int max_sichtbar = 30;

    explicit Tdlg_kat_zuordnen(QWidget *parent = nullptr);

    // Checks every box whose caption equals one of names exactly.
    void setChecked(const QStringList &names);
    // The captions of the checked boxes, in box order.
    QStringList checkedNames() const;
    // The same by event key, which a rename or a twin name cannot mislead.
    void setCheckedKeys(const QList<int> &keys);
    QList<int> checkedKeys() const;
    const QList<QCheckBox *> &boxes() const { return m_boxes; }

    QPushButton *btn_ok;
    QPushButton *btn_cancel;
    QPushButton *btn_help;

signals:
    void helpRequested(int context);

private:
    QList<QCheckBox *> m_boxes;
};
