#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QStringList>

class QHeaderView;
class QPushButton;
class QTableView;

// Columns of text held as the string lists the data layer fills, shown
// through a view: a list of 100 000 guests costs no widget per cell.
class TListenModell : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TListenModell(const QStringList &captions, QObject *parent = nullptr);

    // Shows the first rows entries of each list (an entry a list lacks reads empty).
    void setSpalten(const QList<QStringList> &spalten, int rows);
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_captions;
    QList<QStringList> m_spalten;
    int m_rows = 0;
};

// The common frame of the result list and the deletion list: a flat header
// bar hct_delete whose sections set the widths of the grid stg_delete below
// it, whole-row selection, rows 20 pixels high, a double click confirming.
class TListenDialog : public QDialog
{
    Q_OBJECT

public:
    struct Spalte
    {
        QString caption;
        int width;
        int max_width;
        int abzug; // pixels the grid column is narrower than its section
    };

    // The grid's rows; the first row is the selected one.
    void setSpalten(const QList<QStringList> &spalten, int rows);
    // Column column of the selected row; empty without rows.
    QString selected(int column) const;
    // Column 0 of the selected row as a number; 0 when empty or no number.
    int selectedNummer() const;

    QHeaderView *hct_delete;
    QTableView *stg_delete;
    QPushButton *btn_ja, *btn_nein, *btn_hilfe;

signals:
    void helpRequested(int context);

protected:
    TListenDialog(const QList<Spalte> &spalten, int help_context, QWidget *parent);

private:
    void followHeader();

    QList<Spalte> m_spalten;
    TListenModell *m_model;
};

// The search text (caption "Suche Mitglied").
class Tdlg_suche : public QDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 103;
    explicit Tdlg_suche(QWidget *parent = nullptr);

    class QLineEdit *led_suchname;
    QPushButton *btn_ok, *btn_cancel, *btn_help;

signals:
    void helpRequested(int context);
};

// The guests found (caption "Mitglied anzeigen"): number, name, first name.
class Tdlg_sucherg : public TListenDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 105;
    explicit Tdlg_sucherg(QWidget *parent = nullptr);
};

// The guests with their events, to pick the one to delete (caption
// "Mitglied Löschen?"): number, name, first name, event.
class Tdlg_delete : public TListenDialog
{
    Q_OBJECT

public:
    static constexpr int help_context = 106;
    explicit Tdlg_delete(QWidget *parent = nullptr);
};
