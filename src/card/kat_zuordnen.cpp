/*
 * Shows a fixed-size dialog with one check box per event and converts between ticked boxes and
 * lists of event names or keys. The constructor reads names and keys as two parallel lists and
 * stores each pair as properties on its box. The setters and getters then work on those properties
 * alone, without the database. Both setters only add ticks, so calls accumulate and no box is ever
 * cleared by them.
 */
#include "kat_zuordnen.h"

#include "app/hint.h"
#include "data/db_pipe.h"

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>

namespace {

void setHint(QWidget *w, const QString &text)
{
    w->setToolTip(hint::shortPart(text));
    w->setStatusTip(hint::longPart(text));
}

} // namespace

Tdlg_kat_zuordnen::Tdlg_kat_zuordnen(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("dlg_kat_zuordnen"));
    setWindowTitle(QStringLiteral("Fest zuordnen"));
    setProperty("help_context", help_context);

    // Entry i of both lists has to describe the same event. The inner block ends the pipe's life
    // before the widgets are built.
    QStringList namen, ids;
    {
        db_pipe pipe;
        namen = pipe.get_stimme();
        ids = pipe.get_stimme_id();
    }
    const int n = int(namen.size());

    auto *bereich = new QScrollArea(this);
    bereich->setObjectName(QStringLiteral("kat_bereich"));
    bereich->setFrameShape(QFrame::NoFrame);
    auto *kasten = new QWidget;
    kasten->setObjectName(QStringLiteral("kat_kasten"));
    for (int i = 0; i < n; ++i) {
        // An "&" in a name is shown, not taken as the underlined access key;
        // the name itself is kept beside the caption.
        auto *box = new QCheckBox(QString(namen.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")), kasten);
        box->setProperty("stimme_name", namen.at(i));
        box->setObjectName(QStringLiteral("ckb_fest_%1").arg(i));
        box->setGeometry(14, 8 + 20 * i, 240, 17);
        bool ok = false;
        // A key that is missing or not a number is stored as 0; value(i) returns an empty string
        // past the end of the list.
        const int key = ids.value(i).toInt(&ok);
        box->setProperty("stimme_id", ok ? key : 0);
        m_boxes << box;
    }
    kasten->resize(280, 8 + 20 * qMax(n, 1));
    bereich->setWidget(kasten);

    // Height beyond the first row: 5 events give 80 and a dialog 161 high, while 40 events stop at
    // 30 rows, 580 and 661. No events count as one row.
    const int mehr = 20 * (qMin(qMax(n, 1), max_sichtbar) - 1);
    setFixedSize(306, 81 + mehr);
    bereich->setGeometry(0, 0, 306, 36 + mehr);

    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setDefault(true);
    setHint(btn_ok, QStringLiteral("OK|Speichern"));
    btn_cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    setHint(btn_cancel, QStringLiteral("Abbrechen|Daten verwerfen"));
    btn_help = new QPushButton(QStringLiteral("&Hilfe "), this);
    btn_help->setObjectName(QStringLiteral("btn_help"));
    setHint(btn_help, QStringLiteral("Hilfe|Hilfe aufrufen"));
    btn_ok->setGeometry(30, 44 + mehr, 80, 25);
    btn_cancel->setGeometry(114, 44 + mehr, 80, 25);
    btn_help->setGeometry(198, 44 + mehr, 80, 25);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_help, &QPushButton::clicked, this, [this] { emit helpRequested(help_context); });
}

void Tdlg_kat_zuordnen::setChecked(const QStringList &names)
{
    for (QCheckBox *box : m_boxes)
        if (names.contains(box->property("stimme_name").toString()))
            box->setChecked(true);
}

// Returns the stored names, not the captions, in which each "&" is doubled.
QStringList Tdlg_kat_zuordnen::checkedNames() const
{
    QStringList names;
    for (QCheckBox *box : m_boxes)
        if (box->isChecked())
            names << box->property("stimme_name").toString();
    return names;
}

void Tdlg_kat_zuordnen::setCheckedKeys(const QList<int> &keys)
{
    for (QCheckBox *box : m_boxes)
        if (keys.contains(box->property("stimme_id").toInt()))
            box->setChecked(true);
}

QList<int> Tdlg_kat_zuordnen::checkedKeys() const
{
    QList<int> keys;
    for (QCheckBox *box : m_boxes)
        if (box->isChecked())
            keys << box->property("stimme_id").toInt();
    return keys;
}
