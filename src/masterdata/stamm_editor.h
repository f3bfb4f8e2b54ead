#pragma once

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QModelIndex;
class QSqlRecord;
class QSqlTableModel;
class QTableView;
class QToolButton;

// What a table editor shows of one table.
struct StammSpalte
{
    QString name;
    QString caption;     // empty: the column's name
    int max_length = 0;  // characters a typed text may have; 0: no limit
    bool ganzzahl = false; // only whole numbers can be typed
    // When not empty: the values offered to choose from instead of typing.
    QStringList auswahl;
    // What a stored value outside auswahl counts as; such a cell is shown
    // with a warning that says so.
    QString sonst;
};

// The warning for a cell of spalte whose stored value is none of its
// choices (it counts as spalte.sonst); empty when the value is one of them.
QString stamm_warnung(const StammSpalte &spalte, const QModelIndex &index);

struct StammTabelle
{
    QString tabelle;
    // Its automatically numbered key; the grid hides it.
    QString key;
    // The columns shown, after the key (the model reads the whole row).
    QList<StammSpalte> spalten;
    // A condition the server applies ("" for every row), and the column the
    // rows are ordered by ("" for the server's order).
    QString filter;
    QString order_by;
    // Whether the key of a row being inserted is set to 0 whenever the
    // cursor enters a column, so the server numbers it on insert.
    bool key_null_bei_neu = false;
};

// A table edited in place: a navigator bar (first, previous, next, last,
// insert, delete, edit, post, cancel, refresh) over a grid bound to the
// whole table through a QSqlTableModel on dm_main's connection.
//
// A changed or inserted row is written when the cursor leaves the row or
// post is pressed; a delete asks first; a new row left untouched is dropped.
// A write the server refuses goes to AppException with the server's text and
// the row stays as typed.
class TStammEditor : public QWidget
{
    Q_OBJECT

public:
    TStammEditor(const StammTabelle &tabelle, const QString &grid_name, const QString &navigator_name,
                 QWidget *parent = nullptr);

    // Reads the table (again) and hides the key column. False after the box.
    bool oeffnen();
    // Drops what the model holds; the grid is empty afterwards.
    void schliessen();
    bool offen() const { return m_offen; }

    // Writes the row being edited, if any. False after the box, with the
    // row kept as typed.
    bool post();
    // Drops the changes of the current row (an inserted row disappears).
    void cancel();
    // A new row after the current one, its first visible cell in edit.
    void insert();
    // Asks, then deletes the current row. False when refused or answered No.
    bool remove();
    void refresh();
    void edit();

    QSqlTableModel *model() const { return m_model; }
    QTableView *grid() const { return m_grid; }
    QWidget *navigator() const { return m_navigator; }
    // The navigator's buttons: nbFirst, nbPrior, nbNext, nbLast, nbInsert,
    // nbDelete, nbEdit, nbPost, nbCancel, nbRefresh.
    QToolButton *button(const QString &name) const;
    // True while a row holds changes not yet written.
    bool geaendert() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bewegen(int row);
    bool zeileVerlassen(int alteZeile);
    bool zuSchreiben() const;
    bool schreiben();
    // Plans every changed stored row against the row as read, asking about
    // fields another planner changed too; false when a question was left
    // with Escape or the row is gone (after the box).
    bool planen();
    // What was typed, kept across a COMMIT the server refused.
    void getipptMerken();
    void getipptZurueck();
    void spalteBetreten(const QModelIndex &index);
    bool unberuehrt(int row) const;
    void updateButtons();
    // Shows the model's last error; for a refused delete, the deleted row.
    void fehler(const QSqlRecord *geloescht = nullptr);
    // The German refusal for a changed row whose name exists already; empty
    // when every changed row may be written. Throws DbError.
    QString doppelt() const;
    // Opens the connection again when it was lost; false after the box.
    bool verbinden();

    StammTabelle m_tabelle;
    QSqlTableModel *m_model;
    QTableView *m_grid;
    QWidget *m_navigator;
    QList<QToolButton *> m_buttons;
    bool m_offen = false;
    bool m_inPost = false;
    struct Getippt
    {
        bool neu = false;
        QVariant key;
        QHash<int, QVariant> werte;
        // The row as the grid had read it before the typed cells.
        QSqlRecord gelesen;
    };
    QList<Getippt> m_getippt;
};
