#include "stamm_editor.h"

#include "app/gastwerk_app.h"
#include "app/ui_resources.h"
#include "db/main_dm.h"
#include "db/sql_util.h"
#include "data/abgleich.h"
#include "data/db_access.h"
#include "data/stamm_regeln.h"
#include "platform/messages.h"
#include "platform/zeichen_grenze.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QKeyEvent>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlIndex>
#include <QSqlTableModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The table's model, which writes a changed stored row the way the editor
// planned it: only the changed cells, and only while the row still holds
// what the grid read (see abgleich). Rows without a plan are written as the
// model writes them.
class StammModell : public QSqlTableModel
{
public:
    StammModell(QObject *parent, const QSqlDatabase &db, const QString &key)
        : QSqlTableModel(parent, db), m_key(key)
    {
    }

    struct Geplant
    {
        abgleich::Zeile zeile;
        abgleich::Plan plan;
    };
    QHash<int, Geplant> plaene;

    void setTable(const QString &tableName) override
    {
        QSqlTableModel::setTable(tableName);
        // A table the editor knows without a key (the rights) may still have
        // an invisible counter key for the replication of a cluster: its rows
        // stay named by their values as read, as before that key.
        if (m_key.isEmpty())
            setPrimaryKey(QSqlIndex());
    }

    bool select() override
    {
        const bool ok = QSqlTableModel::select();
        m_gelesen.clear();
        m_vorher.clear();
        if (!m_key.isEmpty())
            for (int r = 0; r < rowCount(); ++r)
                m_gelesen.insert(QSqlQueryModel::record(r).value(m_key).toString(), QSqlQueryModel::record(r));
        return ok;
    }

    // The row as the grid read it.
    QSqlRecord gelesen(int row) const
    {
        if (const auto it = m_vorher.constFind(row); it != m_vorher.cend())
            return *it;
        // Without a key the model keeps the whole row as read.
        if (m_key.isEmpty())
            return primaryValues(row);
        return m_gelesen.value(primaryValues(row).value(m_key).toString());
    }

    // Typed cells given back to a row after the list was read again: what
    // they were typed over is still the row as read before, so that another
    // planner's change meanwhile stays one (a question), not what was read.
    void vorher(int row, const QSqlRecord &record) { m_vorher.insert(row, record); }

    // The row the next delete removes, named with every value as it is now;
    // without one the model deletes as it does.
    std::optional<abgleich::Zeile> wache;

    // The values of the row the server refused last, and its key (null for
    // a new row): which name a duplicate key was about.
    QSqlRecord abgewiesen;
    QVariant abgewiesenKey;

protected:
    bool insertRowIntoTable(const QSqlRecord &values) override
    {
        const bool ok = QSqlTableModel::insertRowIntoTable(values);
        if (!ok) {
            abgewiesen = values;
            abgewiesenKey = QVariant();
        }
        return ok;
    }

    bool deleteRowFromTable(int row) override
    {
        if (!wache)
            return QSqlTableModel::deleteRowFromTable(row);
        try {
            if (abgleich::loesche(*wache))
                return true;
            setLastError(QSqlError(QString(),
                                   QStringLiteral("Der Eintrag wurde inzwischen an anderer Stelle nochmals geändert "
                                                  "oder gelöscht. Der Eintrag wurde nicht gelöscht."),
                                   QSqlError::StatementError));
        } catch (const DbError &e) {
            setLastError(QSqlError(QString(), e.serverText(), QSqlError::StatementError, QString::number(e.code())));
        }
        return false;
    }

    bool updateRowInTable(int row, const QSqlRecord &values) override
    {
        const bool ok = aendern(row, values);
        if (!ok) {
            abgewiesen = record(row);
            abgewiesenKey = m_key.isEmpty() ? QVariant() : abgewiesen.value(m_key);
        }
        return ok;
    }

private:
    bool aendern(int row, const QSqlRecord &values)
    {
        const auto it = plaene.constFind(row);
        if (it == plaene.cend())
            return QSqlTableModel::updateRowInTable(row, values);
        try {
            if (abgleich::schreibe(it->zeile, it->plan))
                return true;
            setLastError(QSqlError(QString(),
                                   QStringLiteral("Der Eintrag wurde inzwischen an anderer Stelle nochmals geändert "
                                                  "oder gelöscht. Die Einträge wurden nicht gespeichert."),
                                   QSqlError::StatementError));
        } catch (const DbError &e) {
            setLastError(QSqlError(QString(), e.serverText(), QSqlError::StatementError, QString::number(e.code())));
        }
        return false;
    }

    QString m_key;
    QHash<QString, QSqlRecord> m_gelesen;
    QHash<int, QSqlRecord> m_vorher;
};

// The subject of the question about a column, with its article.
QString spaltenName(const StammSpalte &s)
{
    static const QHash<QString, QString> namen{
        {QStringLiteral("plz"), QStringLiteral("Die Postleitzahl")},
        {QStringLiteral("ortname"), QStringLiteral("Der Ort")},
        {QStringLiteral("art_stimme"), QStringLiteral("Der Name des Festes")},
        {QStringLiteral("art_nummer"), QStringLiteral("Die Nummerart")},
        {QStringLiteral("anrede_name"), QStringLiteral("Die Anrede")},
        {QStringLiteral("name"), QStringLiteral("Der Benutzername")},
        {QStringLiteral("recht"), QStringLiteral("Das Recht")},
    };
    return namen.value(s.name.toLower(),
                       QStringLiteral("Das Feld \"%1\"").arg(s.caption.isEmpty() ? s.name : s.caption));
}

// The stored row a grid row was read as: by its key, or in a table without
// one by its first column (and all its values when the name is there twice).
// Throws DbError.
abgleich::Zeile benannt(const StammTabelle &t, const QSqlRecord &alt)
{
    abgleich::Zeile z;
    z.tabelle = t.tabelle;
    if (!t.key.isEmpty()) {
        z.schluessel = t.key;
        z.key = alt.value(t.key);
        return z;
    }
    // A table without a key (the rights) names its rows by the first column, as read.
    const QString erste = t.spalten.value(0).name;
    z.schluessel = QStringLiteral("binary ") + erste;
    z.key = alt.value(erste);
    // Nothing keeps a name from being there twice: then the row is the one
    // with all the values the grid read.
    if (abgleich::anzahl(z.tabelle, z.schluessel, z.key) > 1)
        for (int i = 1; i < t.spalten.size(); ++i)
            z.auch.append({t.spalten.at(i).name, alt.value(t.spalten.at(i).name)});
    return z;
}

} // namespace

// Gives a text only for a column that has both a choice list and a fallback level. With the levels
// A and B and the fallback B, the value C yields: "C" ist keine der Stufen A, B und zählt als "B".
// The comparison is case-sensitive, so a small a is reported too. Passing the three values to one
// arg call keeps a "%2" inside a value from being replaced.
QString stamm_warnung(const StammSpalte &spalte, const QModelIndex &index)
{
    if (spalte.auswahl.isEmpty() || spalte.sonst.isEmpty() || !index.isValid())
        return QString();
    const QString wert = index.data(Qt::EditRole).toString();
    if (spalte.auswahl.contains(wert))
        return QString();
    return QStringLiteral("\"%1\" ist keine der Stufen %2 und zählt als \"%3\".")
        .arg(wert, spalte.auswahl.join(QStringLiteral(", ")), spalte.sonst);
}

namespace {

// Typed text is cut at the column's width; a number column takes digits only.
class SpaltenDelegate : public QStyledItemDelegate
{
public:
    SpaltenDelegate(const QHash<int, StammSpalte> &spalten, QObject *parent)
        : QStyledItemDelegate(parent), m_spalten(spalten)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (const StammSpalte spalte = m_spalten.value(index.column()); !spalte.auswahl.isEmpty()) {
            auto *box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("cob_") + spalte.name);
            box->addItems(spalte.auswahl);
            return box;
        }
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        const StammSpalte spalte = m_spalten.value(index.column());
        if (spalte.ganzzahl) {
            if (spalte.max_length > 0)
                edit->setMaxLength(spalte.max_length);
            edit->setValidator(new QIntValidator(edit));
        } else if (spalte.max_length > 0) {
            zeichen_grenze::setzen(edit, spalte.max_length);
        }
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // A value outside the list starts the choice at the level it counts as.
            const QString wert = index.data(Qt::EditRole).toString();
            const StammSpalte spalte = m_spalten.value(index.column());
            const int at = box->findText(wert, Qt::MatchExactly);
            // With the levels A and B and the fallback B, a stored C is not found (-1) and the box
            // starts at B, index 1. If the fallback is missing from the list too, qMax turns -1
            // into the first entry.
            box->setCurrentIndex(at >= 0 ? at : qMax(0, box->findText(spalte.sonst, Qt::MatchExactly)));
            return;
        }
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // An unchanged choice is not set again, which would mark the row as changed. A value
            // outside the list does differ from the level the box shows, so committing stores that
            // level.
            if (box->currentText() != index.data(Qt::EditRole).toString())
                model->setData(index, box->currentText());
            return;
        }
        const QString text = static_cast<QLineEdit *>(editor)->text();
        // A cell left empty as it was stays NULL, so a new row nobody typed
        // into is still recognised as untouched.
        if (text.isEmpty() && index.data(Qt::EditRole).isNull())
            return;
        const StammSpalte spalte = m_spalten.value(index.column());
        // An emptied number cell becomes NULL, and a typed 007 becomes 7. An emptied text cell is
        // stored as an empty string, not as NULL.
        if (spalte.ganzzahl)
            model->setData(index, text.isEmpty() ? QVariant() : QVariant(text.toInt()));
        else
            model->setData(index, text);
    }

protected:
    // Changes only how the cell is painted; the model keeps its value. A stored C with the
    // fallback B reads "C ⚠ zählt als B".
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString warnung = stamm_warnung(m_spalten.value(index.column()), index);
        if (warnung.isEmpty())
            return;
        option->text = index.data(Qt::DisplayRole).toString() + QStringLiteral(" ⚠ zählt als ") +
                       m_spalten.value(index.column()).sonst;
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        option->palette.setColor(QPalette::Text, QColor(0xa0, 0x40, 0x00));
    }

    // A cell with a warning shows it as its tooltip, and returning true ends the event there.
    // Other cells keep the standard behaviour.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        const QString warnung = stamm_warnung(m_spalten.value(index.column()), index);
        if (event && event->type() == QEvent::ToolTip && !warnung.isEmpty()) {
            QToolTip::showText(event->globalPos(), warnung, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    // Keyed by the model's column number, not by the position in the table description. A column
    // that is not in the map yields a default-built StammSpalte.
    QHash<int, StammSpalte> m_spalten;
};

// The name serves as the button's object name, as the key for its icon and as the argument of
// button(). It has to be the same in all these places, because updateButtons dereferences what
// button() returns.
struct Knopf
{
    const char *name;
    const char *hint;
};

// The navigator's buttons in their order, with the hints the user reads.
const Knopf knoepfe[] = {
    {"nbFirst", "Erster Datensatz"},   {"nbPrior", "Vorheriger Datensatz"}, {"nbNext", "Nächster Datensatz"},
    {"nbLast", "Letzter Datensatz"},   {"nbInsert", "Datensatz einfügen"},  {"nbDelete", "Datensatz löschen"},
    {"nbEdit", "Datensatz bearbeiten"}, {"nbPost", "Daten speichern"},     {"nbCancel", "Bearbeiten abbrechen"},
    {"nbRefresh", "Daten aktualisieren"},
};

// A name that matches none of the comparisons, as nbRefresh does, gets the refresh icon.
QIcon knopfIcon(const QString &name, QStyle *style)
{
    if (name == QLatin1String("nbFirst"))
        return style->standardIcon(QStyle::SP_MediaSkipBackward);
    if (name == QLatin1String("nbPrior"))
        return style->standardIcon(QStyle::SP_MediaSeekBackward);
    if (name == QLatin1String("nbNext"))
        return style->standardIcon(QStyle::SP_MediaSeekForward);
    if (name == QLatin1String("nbLast"))
        return style->standardIcon(QStyle::SP_MediaSkipForward);
    if (name == QLatin1String("nbInsert"))
        return command_icon(QStringLiteral("list-add"));
    if (name == QLatin1String("nbDelete"))
        return command_icon(QStringLiteral("list-remove"));
    if (name == QLatin1String("nbEdit"))
        return command_icon(QStringLiteral("x-office-document"));
    if (name == QLatin1String("nbPost"))
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    if (name == QLatin1String("nbCancel"))
        return style->standardIcon(QStyle::SP_DialogCancelButton);
    return command_icon(QStringLiteral("view-refresh"));
}

} // namespace

TStammEditor::TStammEditor(const StammTabelle &tabelle, const QString &grid_name, const QString &navigator_name,
                           QWidget *parent)
    : QWidget(parent), m_tabelle(tabelle)
{
    m_model = new StammModell(this, dm_main ? dm_main->db_connection() : QSqlDatabase(), tabelle.key);
    // Rows are written by the editor itself, so that a refusal reaches the
    // error handler and the row stays as typed.
    m_model->setEditStrategy(QSqlTableModel::OnManualSubmit);

    m_navigator = new QWidget(this);
    m_navigator->setObjectName(navigator_name);
    auto *bar = new QHBoxLayout(m_navigator);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    for (const Knopf &k : knoepfe) {
        auto *b = new QToolButton(m_navigator);
        const QString name = QLatin1String(k.name);
        b->setObjectName(name);
        b->setIcon(knopfIcon(name, style()));
        b->setToolTip(QString::fromUtf8(k.hint));
        b->setAutoRaise(false);
        b->setFixedSize(26, 25);
        bar->addWidget(b);
        m_buttons << b;
    }
    bar->addStretch();

    m_grid = new QTableView(this);
    m_grid->setObjectName(grid_name);
    m_grid->setModel(m_model);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setTabKeyNavigation(true);
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_navigator);
    layout->addWidget(m_grid);

    connect(button(QStringLiteral("nbFirst")), &QToolButton::clicked, this, [this] { bewegen(0); });
    connect(button(QStringLiteral("nbPrior")), &QToolButton::clicked, this,
            [this] { bewegen(qMax(0, m_grid->currentIndex().row() - 1)); });
    connect(button(QStringLiteral("nbNext")), &QToolButton::clicked, this,
            [this] { bewegen(qMin(m_model->rowCount() - 1, m_grid->currentIndex().row() + 1)); });
    connect(button(QStringLiteral("nbLast")), &QToolButton::clicked, this, [this] { bewegen(m_model->rowCount() - 1); });
    connect(button(QStringLiteral("nbInsert")), &QToolButton::clicked, this, &TStammEditor::insert);
    connect(button(QStringLiteral("nbDelete")), &QToolButton::clicked, this, &TStammEditor::remove);
    connect(button(QStringLiteral("nbEdit")), &QToolButton::clicked, this, &TStammEditor::edit);
    connect(button(QStringLiteral("nbPost")), &QToolButton::clicked, this, &TStammEditor::post);
    connect(button(QStringLiteral("nbCancel")), &QToolButton::clicked, this, &TStammEditor::cancel);
    connect(button(QStringLiteral("nbRefresh")), &QToolButton::clicked, this, &TStammEditor::refresh);
    m_grid->installEventFilter(this);

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (m_inPost)
                    return;
                QModelIndex ziel = current;
                if (previous.isValid() && current.row() != previous.row()) {
                    const int zeile = current.row();
                    const int spalte = current.column();
                    const int vorher = m_model->rowCount();
                    if (!zeileVerlassen(previous.row())) {
                        // Not written: the cursor stays on the row as typed.
                        m_inPost = true;
                        m_grid->setCurrentIndex(m_model->index(qMin(previous.row(), m_model->rowCount() - 1),
                                                               previous.column()));
                        m_inPost = false;
                        updateButtons();
                        return;
                    }
                    // A dropped new row above the target moves it up by one.
                    const int neu = (m_model->rowCount() < vorher && previous.row() < zeile) ? zeile - 1 : zeile;
                    ziel = m_model->index(qBound(0, neu, m_model->rowCount() - 1), spalte);
                    if (ziel != m_grid->currentIndex()) {
                        m_inPost = true;
                        m_grid->setCurrentIndex(ziel);
                        m_inPost = false;
                    }
                }
                spalteBetreten(ziel);
                updateButtons();
            });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TStammEditor::updateButtons);
    updateButtons();
}

bool TStammEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Del deletes the current row, as the delete button does.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Ctrl; Ctrl+Shift+Del goes on to the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            guarded([this] { remove(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QToolButton *TStammEditor::button(const QString &name) const
{
    for (QToolButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

// Unlike zuSchreiben, this also counts an inserted row that nobody has typed into.
bool TStammEditor::geaendert() const
{
    return m_model->isDirty();
}

// Prepares the model, the delegate and the visible columns, then reads the rows. setTable has to
// come first, since it resets the model and loads the column names that fieldIndex looks up. The
// filter and the sort order take effect with select.
bool TStammEditor::oeffnen()
{
    m_model->setTable(m_tabelle.tabelle);
    m_model->setFilter(m_tabelle.filter);
    // Without a sort column, or with an unknown one, the index is -1 and the rows come in the
    // order the server returns them.
    const int sortiert = m_tabelle.order_by.isEmpty() ? -1 : m_model->fieldIndex(m_tabelle.order_by);
    if (sortiert >= 0)
        m_model->setSort(sortiert, Qt::AscendingOrder);
    QHash<int, StammSpalte> spalten;
    for (const StammSpalte &s : m_tabelle.spalten) {
        const int i = m_model->fieldIndex(s.name);
        spalten.insert(i, s);
        if (!s.caption.isEmpty())
            m_model->setHeaderData(i, Qt::Horizontal, s.caption);
    }
    // A view does not take ownership of its delegate, so the grid is made its parent.
    m_grid->setItemDelegate(new SpaltenDelegate(spalten, m_grid));
    if (!verbinden())
        return false;
    m_inPost = true;
    const bool ok = m_model->select();
    m_inPost = false;
    // Hides the table's columns that are not in the description: for ort the key ort_pk disappears
    // while plz and ortname stay. The names are compared without regard to case.
    const QSqlRecord record = m_model->record();
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        bool gezeigt = false;
        for (const StammSpalte &s : m_tabelle.spalten)
            gezeigt = gezeigt || s.name.compare(name, Qt::CaseInsensitive) == 0;
        m_grid->setColumnHidden(i, !gezeigt);
    }
    m_offen = ok;
    if (!ok) {
        fehler();
        return false;
    }
    bewegen(0);
    updateButtons();
    return true;
}

// Clearing the model drops unwritten changes without asking. A caller that wants to keep them runs
// post first, as TStammDialog::done does.
void TStammEditor::schliessen()
{
    m_inPost = true;
    m_model->clear();
    m_inPost = false;
    m_offen = false;
    updateButtons();
}

// Moves the cursor to a row and keeps the current column. When no cell is current (column -1) or
// the column is hidden, it takes the first described column, for ort plz. Unless m_inPost is set,
// the move also runs the handler that writes the row being left.
void TStammEditor::bewegen(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    int spalte = m_grid->currentIndex().column();
    if (spalte < 0 || m_grid->isColumnHidden(spalte))
        spalte = m_model->fieldIndex(m_tabelle.spalten.value(0).name);
    m_grid->setCurrentIndex(m_model->index(row, spalte));
}

// An open cell editor hands its text to the model first, as leaving the cell would.
static void commitEditor(QTableView *grid)
{
    const QModelIndex current = grid->currentIndex();
    if (QWidget *editor = current.isValid() ? grid->indexWidget(current) : nullptr) {
        // Both are protected slots of the view and are therefore called by name. commitData must
        // come first, since closing the editor with NoHint does not hand over its text.
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget *, editor));
        QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

// True for an inserted row, which the model marks with "*" in its vertical header, as long as its
// described columns are all NULL. The key is left out on purpose: spalteBetreten may already have
// put a 0 there without the user typing anything.
bool TStammEditor::unberuehrt(int row) const
{
    if (m_model->headerData(row, Qt::Vertical).toString() != QLatin1String("*"))
        return false;
    const QSqlRecord record = m_model->record(row);
    for (const StammSpalte &s : m_tabelle.spalten)
        if (!record.value(s.name).isNull())
            return false;
    return true;
}

// The model reports the cells of an inserted row as dirty from the start, so untouched rows have
// to be skipped before isDirty is asked.
bool TStammEditor::zuSchreiben() const
{
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (unberuehrt(r))
            continue;
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_model->isDirty(m_model->index(r, c)))
                return true;
    }
    return false;
}

QString TStammEditor::doppelt() const
{
    QList<QVariantMap> neue;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (unberuehrt(r))
            continue;
        bool geaendert = false;
        for (int c = 0; c < m_model->columnCount() && !geaendert; ++c)
            geaendert = m_model->isDirty(m_model->index(r, c));
        if (!geaendert)
            continue;
        const QSqlRecord record = m_model->record(r);
        QVariantMap werte;
        for (const StammSpalte &s : m_tabelle.spalten)
            werte.insert(s.name, record.value(s.name));
        if (const QString text = stamm_regeln::unzulaessig(m_tabelle.tabelle, werte); !text.isEmpty())
            return text;
        for (const QVariantMap &andere : std::as_const(neue))
            if (stamm_regeln::gleich(m_tabelle.tabelle, werte, andere))
                return stamm_regeln::duplikat_text(m_tabelle.tabelle, werte);
        neue << werte;
        const QVariant key = m_tabelle.key.isEmpty() ? QVariant() : record.value(m_tabelle.key);
        if (const QString text = stamm_regeln::duplikat(m_tabelle.tabelle, key, werte); !text.isEmpty())
            return text;
    }
    return QString();
}

bool TStammEditor::verbinden()
{
    // The one error path of the data layer: a connection lost under an
    // earlier statement is opened again here, a failure is its box.
    try {
        db_access::connection();
        return true;
    } catch (const DbError &e) {
        AppException(e.message(), e.details());
        return false;
    }
}

bool TStammEditor::planen()
{
    auto *modell = static_cast<StammModell *>(m_model);
    modell->plaene.clear();
    abgleich::Antworten antworten;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        // A new row has nothing another planner could have changed.
        if (m_model->headerData(r, Qt::Vertical).toString() == QLatin1String("*"))
            continue;
        const QSqlRecord alt = modell->gelesen(r);
        const QSqlRecord neu = m_model->record(r);
        abgleich::Zeile z;
        try {
            z = benannt(m_tabelle, alt);
        } catch (const DbError &e) {
            AppException(e.message());
            return false;
        }
        for (const StammSpalte &s : m_tabelle.spalten) {
            const int c = m_model->fieldIndex(s.name);
            if (c < 0 || !m_model->isDirty(m_model->index(r, c)))
                continue;
            abgleich::Feld f;
            f.spalte = s.name;
            f.name = spaltenName(s);
            f.gelesen = alt.value(s.name);
            f.eingabe = neu.value(s.name);
            z.felder << f;
        }
        if (z.felder.isEmpty())
            continue;
        abgleich::Plan plan;
        try {
            plan = abgleich::plane(z, antworten);
        } catch (const DbError &e) {
            AppException(e.message());
            return false;
        }
        if (plan.stand == abgleich::Plan::abgebrochen)
            return false;
        if (plan.stand == abgleich::Plan::weg) {
            msg::error(QStringLiteral("Der Eintrag \"%1\" wurde inzwischen an anderer Stelle gelöscht. Die "
                                        "Einträge wurden nicht gespeichert.")
                             .arg(alt.value(m_tabelle.spalten.value(0).name).toString()));
            return false;
        }
        modell->plaene.insert(r, {z, plan});
    }
    return true;
}

void TStammEditor::getipptMerken()
{
    m_getippt.clear();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        Getippt g;
        g.neu = m_model->headerData(r, Qt::Vertical).toString() == QLatin1String("*");
        if (g.neu && unberuehrt(r))
            continue;
        const QSqlRecord alt = static_cast<StammModell *>(m_model)->gelesen(r);
        g.key = m_tabelle.key.isEmpty() ? alt.value(m_tabelle.spalten.value(0).name) : alt.value(m_tabelle.key);
        g.gelesen = alt;
        for (const StammSpalte &s : m_tabelle.spalten) {
            const int c = m_model->fieldIndex(s.name);
            if (c >= 0 && m_model->isDirty(m_model->index(r, c)))
                g.werte.insert(c, m_model->data(m_model->index(r, c), Qt::EditRole));
        }
        if (!g.werte.isEmpty())
            m_getippt << g;
    }
}

void TStammEditor::getipptZurueck()
{
    const QString spalte = m_tabelle.key.isEmpty() ? m_tabelle.spalten.value(0).name : m_tabelle.key;
    const int keySpalte = m_model->fieldIndex(spalte);
    for (const Getippt &g : std::as_const(m_getippt)) {
        int zeile = -1;
        if (g.neu) {
            zeile = m_model->rowCount();
            m_model->insertRow(zeile);
        } else {
            for (int r = 0; r < m_model->rowCount() && zeile < 0; ++r)
                if (m_model->data(m_model->index(r, keySpalte), Qt::EditRole).toString() == g.key.toString())
                    zeile = r;
        }
        if (zeile < 0)
            continue;
        for (auto it = g.werte.cbegin(); it != g.werte.cend(); ++it)
            m_model->setData(m_model->index(zeile, it.key()), it.value(), Qt::EditRole);
        if (!g.neu)
            static_cast<StammModell *>(m_model)->vorher(zeile, g.gelesen);
    }
}

namespace {

// The typed names as they are stored: without the spaces around them.
void namenTrimmen(QSqlTableModel *model, const StammTabelle &t)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const QSqlRecord record = model->record(r);
        QVariantMap werte;
        for (const StammSpalte &s : t.spalten)
            if (const int c = model->fieldIndex(s.name); c >= 0 && model->isDirty(model->index(r, c)))
                werte.insert(s.name, record.value(s.name));
        const QVariantMap gespeichert = stamm_regeln::gespeichert(t.tabelle, werte);
        for (auto it = gespeichert.cbegin(); it != gespeichert.cend(); ++it)
            if (it.value() != werte.value(it.key()))
                model->setData(model->index(r, model->fieldIndex(it.key())), it.value(), Qt::EditRole);
    }
}

struct Geschrieben
{
    QVariant key;
    QVariantMap werte;
};

// The rows a post writes, with their names.
QList<Geschrieben> zuSchreibendeZeilen(const QSqlTableModel *model, const StammTabelle &t)
{
    QList<Geschrieben> result;
    for (int r = 0; r < model->rowCount(); ++r) {
        bool geaendert = false;
        for (int c = 0; c < model->columnCount() && !geaendert; ++c)
            geaendert = model->isDirty(model->index(r, c));
        if (!geaendert)
            continue;
        const QSqlRecord record = model->record(r);
        Geschrieben g;
        if (!t.key.isEmpty() && model->headerData(r, Qt::Vertical).toString() != QLatin1String("*"))
            g.key = record.value(t.key);
        for (const StammSpalte &s : t.spalten)
            g.werte.insert(s.name, record.value(s.name));
        result << g;
    }
    return result;
}

// The duplicate's refusal when the server's refusal (code) of the post was
// about a name another planner wrote meanwhile; empty otherwise.
QString doppeltNachher(const StammTabelle &t, const QList<Geschrieben> &zeilen, int code)
{
    for (const Geschrieben &g : zeilen)
        if (const QString text = stamm_regeln::abgewiesen(t.tabelle, g.key, g.werte, code); !text.isEmpty())
            return text;
    return QString();
}

} // namespace

bool TStammEditor::schreiben()
{
    if (!verbinden())
        return false;
    m_inPost = true;
    namenTrimmen(m_model, m_tabelle);
    m_inPost = false;
    // Decided before the transaction, so that no row is locked while the
    // user answers a question about another planner's change.
    if (!planen())
        return false;
    getipptMerken();
    // The check tells the user at once of a name that is there already; the
    // table's unique key keeps out the same name written by another planner
    // meanwhile (here or on another server of a cluster), and that refusal
    // is told in the same words.
    const QList<Geschrieben> zeilen = zuSchreibendeZeilen(m_model, m_tabelle);
    std::optional<db_access::Transaction> transaction;
    try {
        transaction.emplace();
        if (const QString text = doppelt(); !text.isEmpty()) {
            transaction.reset();
            AppException(text);
            return false;
        }
    } catch (const DbError &e) {
        transaction.reset();
        AppException(e.message());
        return false;
    }
    const QModelIndex current = m_grid->currentIndex();
    m_inPost = true;
    auto *modell = static_cast<StammModell *>(m_model);
    modell->abgewiesen = QSqlRecord();
    bool ok = m_model->submitAll();
    // Rows written before a refused one stay written, as the model counts
    // them written; the locks end either way. After a refused write the
    // refusal is what the user is told, and the typed rows stay in the grid.
    // A deadlock, or a connection broken under a row, makes the server throw
    // away the whole post, the rows the model counts written included.
    // A name another planner wrote meanwhile (the unique key) throws away
    // the whole post too: the user is told the name, and nothing of the
    // post is half written.
    const QSqlError abgewiesen = ok ? QSqlError() : m_model->lastError();
    const int code = abgewiesen.nativeErrorCode().toInt();
    QString schonDa;
    if (!ok && code == 1062) {
        QVariantMap werte;
        for (const StammSpalte &s : m_tabelle.spalten)
            werte.insert(s.name, modell->abgewiesen.value(s.name));
        schonDa = stamm_regeln::abgewiesen(m_tabelle.tabelle, modell->abgewiesenKey, werte, code);
    }
    bool verworfen = !ok && (code == 1213 || !schonDa.isEmpty() || sql_util::connectionLost(abgewiesen));
    QString commitFehler;
    bool zurueck = false;
    bool besetzt = false;
    try {
        if (!schonDa.isEmpty())
            transaction.reset();
        else
            transaction->commit();
    } catch (const DbError &e) {
        if (!ok && !e.outcomeUnknown())
            verworfen = true;
        if (ok) {
            commitFehler =
                e.message() + (e.outcomeUnknown()
                                   ? QStringLiteral(" Ob die Einträge gespeichert wurden, ist nicht bekannt; die Liste "
                                                    "zeigt, was die Datenbank jetzt enthält.")
                                   : QStringLiteral(" Die Einträge wurden nicht gespeichert."));
            if (e.code() == 1213 || e.code() == 1205)
                commitFehler = QStringLiteral("Die Daten werden gerade an anderer Stelle bearbeitet. Bitte in einem "
                                              "Moment nochmals speichern. Die Einträge wurden nicht gespeichert.");
            zurueck = !e.outcomeUnknown();
            besetzt = e.code() == 1213 || e.code() == 1205;
        }
    }
    transaction.reset();
    // A conflict with another planner (on a cluster at the COMMIT) that was
    // about the same name written there: the name is told, as a duplicate.
    if (besetzt || (!ok && code == 1213))
        schonDa = doppeltNachher(m_tabelle, zeilen, besetzt ? 1213 : code);
    if (besetzt && !schonDa.isEmpty())
        commitFehler = schonDa;
    if (!commitFehler.isEmpty()) {
        // The list shows what the server holds: a connection the COMMIT lost
        // is opened again for that first.
        try {
            db_access::connection();
        } catch (const DbError &) {
        }
        m_model->select();
        // Nothing was stored: the grid gets back what was typed, still to be written.
        if (zurueck)
            getipptZurueck();
        m_inPost = false;
        updateButtons();
        // Another planner held the rows: no fault of the program, saving again will do.
        if (besetzt)
            msg::error(commitFehler);
        else
            AppException(commitFehler);
        return false;
    }
    if (verworfen) {
        // Nothing of the post is stored: the refusal is what the user is
        // told, and the grid gets back every typed cell, still to be written.
        if (schonDa.isEmpty())
            fehler();
        else
            AppException(schonDa);
        try {
            db_access::connection();
        } catch (const DbError &) {
        }
        m_model->select();
        getipptZurueck();
        m_inPost = false;
        updateButtons();
        return false;
    }
    // Writing reads the table again, which loses the cursor.
    if (ok && current.isValid())
        m_grid->setCurrentIndex(m_model->index(qMin(current.row(), m_model->rowCount() - 1), current.column()));
    m_inPost = false;
    updateButtons();
    if (!ok)
        fehler();
    return ok;
}

// An untouched new row is taken back instead of being written. The result is true when nothing is
// left to write or the write succeeded; false tells the caller to keep the cursor on the old row.
bool TStammEditor::zeileVerlassen(int alteZeile)
{
    if (alteZeile >= 0 && alteZeile < m_model->rowCount() && unberuehrt(alteZeile)) {
        m_inPost = true;
        m_model->revertRow(alteZeile);
        m_inPost = false;
    }
    return !zuSchreiben() || schreiben();
}

// Text in an open cell editor must reach the model first: without it, a new row with only that
// text would look untouched and be dropped. Returns true when there was nothing to write.
bool TStammEditor::post()
{
    commitEditor(m_grid);
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid() && unberuehrt(current.row())) {
        m_inPost = true;
        m_model->revertRow(current.row());
        m_inPost = false;
        bewegen(qMin(current.row(), m_model->rowCount() - 1));
    }
    return !zuSchreiben() || schreiben();
}

// Throws away the text in the open cell and the unwritten changes of all rows, including rows the
// server refused. New rows disappear, so the cursor is limited to the rows that remain.
void TStammEditor::cancel()
{
    const QModelIndex current = m_grid->currentIndex();
    if (QWidget *editor = current.isValid() ? m_grid->indexWidget(current) : nullptr)
        QMetaObject::invokeMethod(m_grid, "closeEditor", Q_ARG(QWidget *, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    m_inPost = true;
    m_model->revertAll();
    m_inPost = false;
    bewegen(qMin(current.row(), m_model->rowCount() - 1));
    updateButtons();
}

// Pending changes are written first; if that is refused, no new row is added.
void TStammEditor::insert()
{
    if (!m_offen || !post())
        return;
    // On an empty table the current row is -1, which becomes 0.
    const int zeile = qMax(0, m_grid->currentIndex().row());
    m_inPost = true;
    m_model->insertRow(qMin(zeile, m_model->rowCount()));
    m_inPost = false;
    // With the cursor on row 2, the new row takes place 2 and the old one moves to 3. This move
    // therefore counts as entering another row, and it must run with m_inPost cleared so that
    // spalteBetreten can prepare the key.
    bewegen(zeile);
    edit();
    updateButtons();
}

bool TStammEditor::remove()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!m_offen || !current.isValid())
        return false;
    if (!msg::confirm(QStringLiteral("Datensatz löschen?")))
        return false;
    commitEditor(m_grid);
    const int zeile = current.row();
    // A new row not yet written just goes; other changes are written first.
    if (m_model->headerData(zeile, Qt::Vertical).toString() == QLatin1String("*")) {
        m_inPost = true;
        m_model->revertRow(zeile);
        m_inPost = false;
        bewegen(qMin(zeile, m_model->rowCount() - 1));
        return true;
    }
    if (!post() || !verbinden())
        return false;
    const QSqlRecord record = m_model->record(zeile);
    // A row another planner changed since the grid read it is a question
    // first, as on the record card; then it goes only as it is now.
    auto *modell = static_cast<StammModell *>(m_model);
    const QSqlRecord alt = modell->gelesen(zeile);
    QStringList spalten;
    for (const StammSpalte &s : m_tabelle.spalten)
        spalten << s.name;
    std::optional<abgleich::Zeile> wache;
    try {
        abgleich::Zeile z = benannt(m_tabelle, alt);
        if (const std::optional<QVariantList> jetzt = abgleich::jetzt(z, spalten)) {
            bool anders = false;
            QStringList werte;
            for (int i = 0; i < spalten.size(); ++i) {
                anders = anders || !abgleich::gleich(alt.value(spalten.at(i)), jetzt->at(i));
                werte << QLatin1Char('"') + jetzt->at(i).toString() + QLatin1Char('"');
            }
            if (anders &&
                msg::askConflict(QStringLiteral("Der Eintrag \"%1\" wurde inzwischen an anderer Stelle geändert, er "
                                                "ist jetzt: %2. Soll er trotzdem gelöscht werden? Nein behält den "
                                                "Eintrag.")
                                     .arg(alt.value(spalten.value(0)).toString(), werte.join(QStringLiteral(", ")))) !=
                    msg::Answer::Yes) {
                // Kept: the grid shows it as it is now.
                m_inPost = true;
                m_model->select();
                m_inPost = false;
                bewegen(qMin(zeile, m_model->rowCount() - 1));
                return false;
            }
            z.auch.clear();
            for (int i = 0; i < spalten.size(); ++i)
                z.auch.append({spalten.at(i), jetzt->at(i)});
            wache = z;
        }
    } catch (const DbError &e) {
        AppException(e.message());
        return false;
    }
    modell->wache = wache;
    m_inPost = true;
    m_model->removeRow(zeile);
    const bool ok = m_model->submitAll();
    modell->wache.reset();
    if (!ok)
        m_model->revertRow(zeile);
    m_inPost = false;
    if (!ok) {
        fehler(&record);
        m_grid->setCurrentIndex(m_model->index(zeile, current.column()));
        return false;
    }
    bewegen(qMin(zeile, m_model->rowCount() - 1));
    updateButtons();
    return true;
}

// Pending changes are written first because select discards them. The cursor position is taken
// after post, which may itself have moved it.
void TStammEditor::refresh()
{
    if (!m_offen || !post() || !verbinden())
        return;
    const QModelIndex current = m_grid->currentIndex();
    m_inPost = true;
    const bool ok = m_model->select();
    m_inPost = false;
    if (!ok) {
        fehler();
        return;
    }
    bewegen(qMax(0, qMin(current.row(), m_model->rowCount() - 1)));
}

// Does nothing when no cell is current, as on an empty table.
void TStammEditor::edit()
{
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid()) {
        m_grid->setFocus();
        m_grid->edit(current);
    }
}

// Puts 0 into an empty key, which is how a newly inserted row is recognised; rows read from the
// server already have a key. This applies only to tables with key_null_bei_neu, such as ort.
// m_inPost is raised because the editor itself makes this change.
void TStammEditor::spalteBetreten(const QModelIndex &index)
{
    if (!m_tabelle.key_null_bei_neu || !index.isValid())
        return;
    const int key = m_model->fieldIndex(m_tabelle.key);
    const QModelIndex keyIndex = m_model->index(index.row(), key);
    if (keyIndex.data(Qt::EditRole).toString().isEmpty()) {
        m_inPost = true;
        m_model->setData(keyIndex, 0);
        m_inPost = false;
    }
}

// Called directly after the editor's own changes, since cursor moves made under m_inPost do not
// get this far in the handler. With five rows and the cursor on row 4, next and last are disabled;
// without a current cell the row is -1, which disables first and prior.
void TStammEditor::updateButtons()
{
    const bool offen = m_offen;
    const int rows = m_model->rowCount();
    const int row = m_grid->currentIndex().row();
    button(QStringLiteral("nbFirst"))->setEnabled(offen && row > 0);
    button(QStringLiteral("nbPrior"))->setEnabled(offen && row > 0);
    button(QStringLiteral("nbNext"))->setEnabled(offen && row < rows - 1);
    button(QStringLiteral("nbLast"))->setEnabled(offen && row < rows - 1);
    button(QStringLiteral("nbInsert"))->setEnabled(offen);
    button(QStringLiteral("nbDelete"))->setEnabled(offen && rows > 0);
    button(QStringLiteral("nbEdit"))->setEnabled(offen && rows > 0);
    // A cell being typed in is no change of the model yet, so these stay usable.
    button(QStringLiteral("nbPost"))->setEnabled(offen);
    button(QStringLiteral("nbCancel"))->setEnabled(offen);
    button(QStringLiteral("nbRefresh"))->setEnabled(offen);
}

void TStammEditor::fehler(const QSqlRecord *geloescht)
{
    const QSqlError error = m_model->lastError();
    // Marks the connection lost where the server went away, so the next
    // post, delete or refresh runs on a new connection.
    // The editor's own refusals carry no server number: their text is German already.
    const DbError e = sql_util::dbError(error);
    const bool eigene = error.nativeErrorCode().isEmpty();
    QString text = eigene ? error.databaseText() : e.message();
    // 1451: the row is still referred to. Say in German what uses it.
    if (geloescht && error.nativeErrorCode() == QLatin1String("1451")) {
        QVariantMap werte;
        for (const StammSpalte &s : m_tabelle.spalten)
            werte.insert(s.name, geloescht->value(s.name));
        try {
            const QString verwendet = stamm_regeln::verwendung(
                m_tabelle.tabelle, m_tabelle.key.isEmpty() ? QVariant() : geloescht->value(m_tabelle.key), werte);
            if (!verwendet.isEmpty())
                text = verwendet + QStringLiteral(" Der Eintrag kann nicht gelöscht werden.");
        } catch (const DbError &) {
            // The server's own text stays.
        }
    }
    AppException(text, eigene ? QString() : e.details());
}
