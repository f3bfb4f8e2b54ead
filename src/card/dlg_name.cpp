#include "dlg_name.h"

#include "app/hint.h"
#include "data/db_pipe.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

void setHint(QWidget *w, const QString &text)
{
    w->setToolTip(hint::shortPart(text));
    w->setStatusTip(hint::longPart(text));
}

} // namespace

Tdlg_name::Tdlg_name(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg_name"));
    setWindowTitle(QStringLiteral("Namenliste"));
    setProperty("help_context", help_context);
    setFixedSize(278, 365);

    lbl_wer = new QLabel(QStringLiteral("Karteikarte anzeigen Für :"), this);
    lbl_wer->setObjectName(QStringLiteral("lbl_wer"));
    lbl_wer->setGeometry(8, 8, 262, 16);
    trev_name = new QTreeWidget(this);
    trev_name->setObjectName(QStringLiteral("trev_name"));
    trev_name->setGeometry(8, 28, 262, 290);
    trev_name->setHeaderHidden(true);
    trev_name->setColumnCount(1);
    trev_name->setUniformRowHeights(true);
    trev_name->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trev_name->setExpandsOnDoubleClick(false);
    trev_name->setProperty("help_keyword", QStringLiteral("Namensuche"));
    connect(trev_name, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem *item) {
        if (item)
            item->setExpanded(true);
    });
    connect(trev_name, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    setHint(btn_ok, QStringLiteral("OK|Daten speichern"));
    btn_cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    setHint(btn_cancel, QStringLiteral("Abbrechen|Daten verwerfen"));
    btn_hilfe = new QPushButton(QStringLiteral("&Hilfe "), this);
    btn_hilfe->setObjectName(QStringLiteral("btn_hilfe"));
    setHint(btn_hilfe, QStringLiteral("Hilfe|Hilfe aufrufen"));
    btn_ok->setGeometry(16, 328, 75, 25);
    btn_cancel->setGeometry(100, 328, 75, 25);
    btn_hilfe->setGeometry(184, 328, 75, 25);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_hilfe, &QPushButton::clicked, this, [this] { emit helpRequested(help_context); });

    // Events by key, each with its guests by name; the lists always hold at
    // least one entry, so an event without guests gets one empty node.
    db_pipe pipe;
    QList<QTreeWidgetItem *> feste;
    for (const QString &fest : pipe.get_stimme()) {
        auto *knoten = new QTreeWidgetItem(QStringList{fest});
        const QStringList gaeste = pipe.get_stimmenname(fest);
        QList<QTreeWidgetItem *> kinder;
        kinder.reserve(gaeste.size());
        for (const QString &gast : gaeste)
            kinder << new QTreeWidgetItem(QStringList{gast});
        knoten->addChildren(kinder);
        feste << knoten;
    }
    trev_name->addTopLevelItems(feste);
}

int Tdlg_name::nodeNumber(const QString &text, QString *displayName)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (displayName)
        *displayName = blank < 0 ? QString() : text.mid(blank + 1);
    bool ok = false;
    const int number = (blank < 0 ? text : text.left(blank)).toInt(&ok);
    return ok ? number : 0;
}

void Tdlg_name::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    trev_name->setFocus();
}
