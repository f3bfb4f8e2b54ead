#include "listen_dlg.h"

#include "app/hint.h"
#include "data/feldregeln.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

void setHint(QWidget *w, const QString &text)
{
    w->setToolTip(hint::shortPart(text));
    w->setStatusTip(hint::longPart(text));
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QString &hintText = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hintText.isEmpty())
        setHint(b, hintText);
    return b;
}

} // namespace

// --- TListenModell -------------------------------------------------------------------------

TListenModell::TListenModell(const QStringList &captions, QObject *parent)
    : QAbstractTableModel(parent), m_captions(captions)
{
}

void TListenModell::setSpalten(const QList<QStringList> &spalten, int rows)
{
    beginResetModel();
    m_spalten = spalten;
    m_rows = qMax(rows, 0);
    endResetModel();
}

QString TListenModell::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_spalten.size())
        return QString();
    return m_spalten.at(column).value(row);
}

int TListenModell::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TListenModell::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant TListenModell::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    // A name stored with a mark that turns it around, or a line break, shows
    // as one line in its stored order.
    return feldregeln::einzeilig(text(index.row(), index.column()));
}

QVariant TListenModell::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// --- TListenDialog ----------------------------------------------------------------------------

TListenDialog::TListenDialog(const QList<Spalte> &spalten, int help_context, QWidget *parent)
    : QDialog(parent), m_spalten(spalten)
{
    setProperty("help_context", help_context);
    QStringList captions;
    int breite = 0;
    for (const Spalte &s : spalten) {
        captions << s.caption;
        breite += s.width;
    }
    m_model = new TListenModell(captions, this);

    // The grid's own header stays hidden: the bar above it is the one the
    // user drags, and the grid follows.
    hct_delete = new QHeaderView(Qt::Horizontal, this);
    hct_delete->setObjectName(QStringLiteral("hct_delete"));
    hct_delete->setModel(m_model);
    hct_delete->setSectionsClickable(false);
    hct_delete->setHighlightSections(false);
    hct_delete->setSectionResizeMode(QHeaderView::Interactive);
    hct_delete->setStretchLastSection(false);
    hct_delete->setGeometry(8, 8, breite + 20, 20);
    for (int i = 0; i < spalten.size(); ++i)
        hct_delete->resizeSection(i, spalten.at(i).width);

    stg_delete = new QTableView(this);
    stg_delete->setObjectName(QStringLiteral("stg_delete"));
    stg_delete->setModel(m_model);
    stg_delete->horizontalHeader()->hide();
    stg_delete->verticalHeader()->hide();
    stg_delete->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    stg_delete->verticalHeader()->setDefaultSectionSize(20);
    stg_delete->setSelectionBehavior(QAbstractItemView::SelectRows);
    stg_delete->setSelectionMode(QAbstractItemView::SingleSelection);
    stg_delete->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stg_delete->setWordWrap(false);
    stg_delete->setGeometry(8, 28, breite + 20, 300);

    btn_ja = button(this, "btn_ja", QStringLiteral("OK"));
    btn_ja->setDefault(true);
    btn_nein = button(this, "btn_nein", QStringLiteral("&Abbrechen"), QStringLiteral("Abbrechen|Daten verwerfen"));
    btn_hilfe = button(this, "btn_hilfe", QStringLiteral("&Hilfe "), QStringLiteral("Hilfe|Hilfe aufrufen"));
    btn_ja->setGeometry(8, 340, 75, 25);
    btn_nein->setGeometry(92, 340, 75, 25);
    btn_hilfe->setGeometry(176, 340, 75, 25);
    setFixedSize(breite + 36, 374);

    connect(btn_ja, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_nein, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_hilfe, &QPushButton::clicked, this, [this, help_context] { emit helpRequested(help_context); });
    connect(stg_delete, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(hct_delete, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int grenze = m_spalten.value(section).max_width;
        if (grenze > 0 && size > grenze) {
            hct_delete->resizeSection(section, grenze);
            return;
        }
        followHeader();
    });
    followHeader();
}

void TListenDialog::followHeader()
{
    for (int i = 0; i < m_spalten.size(); ++i)
        stg_delete->setColumnWidth(i, hct_delete->sectionSize(i) - m_spalten.at(i).abzug);
}

void TListenDialog::setSpalten(const QList<QStringList> &spalten, int rows)
{
    m_model->setSpalten(spalten, rows);
    followHeader();
    if (m_model->rowCount() > 0)
        stg_delete->setCurrentIndex(m_model->index(0, 0));
}

QString TListenDialog::selected(int column) const
{
    const QModelIndex current = stg_delete->currentIndex();
    return current.isValid() ? m_model->text(current.row(), column) : QString();
}

int TListenDialog::selectedNummer() const
{
    bool ok = false;
    const int nummer = selected(0).trimmed().toInt(&ok);
    return ok ? nummer : 0;
}

// --- The dialogs ---------------------------------------------------------------------------

Tdlg_suche::Tdlg_suche(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_suche"));
    setWindowTitle(QStringLiteral("Suche Mitglied"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("help_context", help_context);
    setFixedSize(272, 104);
    auto *label = new QLabel(QStringLiteral("Name :"), this);
    label->setGeometry(8, 8, 256, 16);
    led_suchname = new QLineEdit(this);
    led_suchname->setObjectName(QStringLiteral("led_suchname"));
    led_suchname->setGeometry(8, 26, 256, 22);
    label->setBuddy(led_suchname);
    btn_ok = button(this, "btn_ok", QStringLiteral("OK"), QStringLiteral("OK|Daten speichern"));
    btn_ok->setDefault(true);
    btn_cancel = button(this, "btn_cancel", QStringLiteral("&Abbrechen"), QStringLiteral("Abbrechen|Daten verwerfen"));
    btn_help = button(this, "btn_help", QStringLiteral("&Hilfe "), QStringLiteral("Hilfe|Hilfe aufrufen"));
    btn_ok->setGeometry(8, 68, 75, 25);
    btn_cancel->setGeometry(98, 68, 75, 25);
    btn_help->setGeometry(189, 68, 75, 25);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_help, &QPushButton::clicked, this, [this] { emit helpRequested(help_context); });
}

Tdlg_sucherg::Tdlg_sucherg(QWidget *parent)
    : TListenDialog({{QStringLiteral("ID"), 50, 100, 2},
                     {QStringLiteral("Name"), 150, 500, 2},
                     {QStringLiteral("Vorname"), 150, 500, 1}},
                    help_context, parent)
{
    setObjectName(QStringLiteral("dlg_sucherg"));
    setWindowTitle(QStringLiteral("Mitglied anzeigen"));
    setHint(btn_ja, QStringLiteral("OK|Daten speichern"));
}

Tdlg_delete::Tdlg_delete(QWidget *parent)
    : TListenDialog({{QStringLiteral("ID"), 50, 100, 2},
                     {QStringLiteral("Name"), 150, 500, 2},
                     {QStringLiteral("Vorname"), 150, 500, 1},
                     {QStringLiteral("Fest"), 150, 500, 1}},
                    help_context, parent)
{
    setObjectName(QStringLiteral("dlg_delete"));
    setWindowTitle(QStringLiteral("Mitglied Löschen?"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    btn_ja->setText(QStringLiteral("&Ja "));
    btn_nein->setText(QStringLiteral("&Nein "));
}
