#pragma once

#include "stamm_editor.h"

#include <QDialog>

class QPushButton;

// The tables of the four master-data editors, as the editors read them.
namespace stamm {
StammTabelle tab_stimme();
StammTabelle tab_nummer();
StammTabelle tab_anrede();
// Ordered by postal code; a row being inserted gets the key 0, which the
// server replaces by the next number.
StammTabelle tab_ort();
} // namespace stamm

// A modal window around one TStammEditor with a close and a help button.
// Closing writes the row still being edited; when the server refuses it,
// the error is shown and the window stays open.
class TStammDialog : public QDialog
{
    Q_OBJECT

public:
    struct Aufbau
    {
        const char *object_name;
        QString caption;
        int help_context;
        int width, height;
        const char *close_name;
        QString close_hint;
        const char *grid_name, *navigator_name;
        // Table opened when the window is shown and closed when it is closed,
        // rather than for the window's whole life.
        bool beim_zeigen;
    };

    TStammDialog(const Aufbau &aufbau, const StammTabelle &tabelle, QWidget *parent);
    ~TStammDialog() override;

    TStammEditor *editor() const { return m_editor; }
    QPushButton *btn_close;
    QPushButton *btn_hilfe;

    void done(int result) override;

signals:
    void helpRequested(int context);

protected:
    void showEvent(QShowEvent *event) override;

private:
    TStammEditor *m_editor;
    bool m_beimZeigen;
};

class Tdlg_stimme : public TStammDialog
{
    Q_OBJECT
public:
    explicit Tdlg_stimme(QWidget *parent = nullptr);
};

class Tdlg_nummer : public TStammDialog
{
    Q_OBJECT
public:
    explicit Tdlg_nummer(QWidget *parent = nullptr);
};

class Tdlg_anrede : public TStammDialog
{
    Q_OBJECT
public:
    explicit Tdlg_anrede(QWidget *parent = nullptr);
};

class Tdlg_ort : public TStammDialog
{
    Q_OBJECT
public:
    explicit Tdlg_ort(QWidget *parent = nullptr);
};
