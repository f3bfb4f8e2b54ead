#include "frm_recht.h"

#include "data/rechte.h"
#include "db/main_dm.h"

#include <QLabel>
#include <QSqlTableModel>
#include <QVBoxLayout>

namespace stamm {

StammTabelle tab_recht()
{
    return {QStringLiteral("rolle"),
            {},
            // The level is chosen, not typed: only the exact texts count, and
            // any other text gives read access only.
            {{QStringLiteral("name"), {}, 20, false},
             {QStringLiteral("recht"), {}, 20, false, {rechte::lesen, rechte::schreiben, rechte::erweitert},
              rechte::lesen}},
            Tdm_main::tab_recht_filter,
            {},
            false};
}

} // namespace stamm

Tfrm_recht::Tfrm_recht(QWidget *parent)
    : TStammDialog({"frm_recht", QStringLiteral("Rechte bearbeiten"), help_context, 393, 435, "btn_recht",
                    QStringLiteral("Schliessen|Fenster Schliessen"), "dbg_recht", "dbn_recht", false},
                   stamm::tab_recht(), parent)
{
    // Unlike the other table editors this window can be resized.
    setMinimumSize(200, 150);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(393, 435);
    setProperty("help_keyword", QStringLiteral("Admin"));

    lbl_warnung = new QLabel(this);
    lbl_warnung->setObjectName(QStringLiteral("lbl_warnung"));
    lbl_warnung->setWordWrap(true);
    lbl_warnung->setStyleSheet(QStringLiteral("color: #a04000"));
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(1, lbl_warnung);
    QSqlTableModel *model = editor()->model();
    connect(model, &QAbstractItemModel::modelReset, this, &Tfrm_recht::warnungenZeigen);
    connect(model, &QAbstractItemModel::layoutChanged, this, &Tfrm_recht::warnungenZeigen);
    connect(model, &QAbstractItemModel::dataChanged, this, &Tfrm_recht::warnungenZeigen);
    connect(model, &QAbstractItemModel::rowsInserted, this, &Tfrm_recht::warnungenZeigen);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &Tfrm_recht::warnungenZeigen);
    warnungenZeigen();
}

Tfrm_recht::~Tfrm_recht()
{
    // The base closes the table when it is destroyed, which resets the model;
    // by then this part of the window is gone and must not hear of it.
    disconnect(editor()->model(), nullptr, this, nullptr);
}

void Tfrm_recht::warnungenZeigen()
{
    QSqlTableModel *model = editor()->model();
    const int name = model->fieldIndex(QStringLiteral("name"));
    const int recht = model->fieldIndex(QStringLiteral("recht"));
    QStringList zeilen;
    const StammSpalte spalte = stamm::tab_recht().spalten.value(1);
    for (int r = 0; recht >= 0 && r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, recht);
        if (index.data(Qt::EditRole).isNull() && model->index(r, name).data(Qt::EditRole).isNull())
            continue; // a new row not typed into yet
        if (const QString w = stamm_warnung(spalte, index); !w.isEmpty())
            zeilen << model->index(r, name).data().toString() + QStringLiteral(": ") + w;
    }
    lbl_warnung->setText(zeilen.join(QLatin1Char('\n')));
    lbl_warnung->setVisible(!zeilen.isEmpty());
}
