#include "stamm_dlg.h"

#include "data/feldregeln.h"

#include "app/hint.h"

#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace stamm {

StammTabelle tab_stimme()
{
    return {QStringLiteral("stimme"), QStringLiteral("stimme_pk"), {{QStringLiteral("art_stimme"), {}, feldregeln::laenge("stimme", "art_stimme"), false}},
            {}, {}, false};
}

StammTabelle tab_nummer()
{
    return {QStringLiteral("nummer"), QStringLiteral("nummer_pk"), {{QStringLiteral("art_nummer"), {}, feldregeln::laenge("nummer", "art_nummer"), false}},
            {}, {}, false};
}

StammTabelle tab_anrede()
{
    return {QStringLiteral("anrede"), QStringLiteral("anrede_pk"), {{QStringLiteral("anrede_name"), {}, feldregeln::laenge("anrede", "anrede_name"), false}},
            {}, {}, false};
}

StammTabelle tab_ort()
{
    return {QStringLiteral("ort"),
            QStringLiteral("ort_pk"),
            {{QStringLiteral("plz"), {}, feldregeln::laenge("ort", "plz"), false},
             {QStringLiteral("ortname"), {}, feldregeln::laenge("ort", "ortname"), false}},
            {},
            QStringLiteral("plz"),
            true};
}

} // namespace stamm

TStammDialog::TStammDialog(const Aufbau &aufbau, const StammTabelle &tabelle, QWidget *parent)
    : QDialog(parent), m_beimZeigen(aufbau.beim_zeigen)
{
    setObjectName(QLatin1String(aufbau.object_name));
    setWindowTitle(aufbau.caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("help_context", aufbau.help_context);
    setFixedSize(aufbau.width, aufbau.height);

    m_editor = new TStammEditor(tabelle, QLatin1String(aufbau.grid_name), QLatin1String(aufbau.navigator_name), this);
    btn_close = new QPushButton(QStringLiteral("&Schliessen "), this);
    btn_close->setObjectName(QLatin1String(aufbau.close_name));
    btn_close->setToolTip(hint::shortPart(aufbau.close_hint));
    btn_close->setStatusTip(hint::longPart(aufbau.close_hint));
    btn_close->setAutoDefault(false);
    btn_hilfe = new QPushButton(QStringLiteral("&Hilfe "), this);
    btn_hilfe->setObjectName(QStringLiteral("btn_hilfe"));
    btn_hilfe->setToolTip(QStringLiteral("Hilfe"));
    btn_hilfe->setStatusTip(QStringLiteral("Hilfe aufrufen"));
    btn_hilfe->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_editor);
    auto *knoepfe = new QHBoxLayout;
    knoepfe->addWidget(btn_close);
    knoepfe->addStretch();
    knoepfe->addWidget(btn_hilfe);
    layout->addLayout(knoepfe);

    const int help = aufbau.help_context;
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_hilfe, &QPushButton::clicked, this, [this, help] { emit helpRequested(help); });
    if (!m_beimZeigen)
        m_editor->oeffnen();
}

TStammDialog::~TStammDialog()
{
    m_editor->schliessen();
}

void TStammDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_beimZeigen && !event->spontaneous() && !m_editor->offen())
        m_editor->oeffnen();
}

void TStammDialog::done(int result)
{
    // Closing keeps what was typed: written, or shown as refused with the
    // window left open for correcting or cancelling.
    if (m_editor->offen() && !m_editor->post())
        return;
    if (m_beimZeigen)
        m_editor->schliessen();
    QDialog::done(result);
}

Tdlg_stimme::Tdlg_stimme(QWidget *parent)
    : TStammDialog({"dlg_stimme", QStringLiteral("Fest"), 101, 309, 400, "btn_clos",
                    QStringLiteral("Schliessen|Fenster schliessen"), "dbg_stimme", "dbn_stimme", false},
                   stamm::tab_stimme(), parent)
{
    // Keeps the current cell visible while the focus is on the buttons.
    QPalette palette = editor()->grid()->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    editor()->grid()->setPalette(palette);
}

Tdlg_nummer::Tdlg_nummer(QWidget *parent)
    : TStammDialog({"dlg_nummer", QStringLiteral("Nummer"), 100, 309, 400, "btn_nummer",
                    QStringLiteral("Schliessen|Fenster schliessen"), "dbg_nummer", "dbn_nummer", true},
                   stamm::tab_nummer(), parent)
{
}

Tdlg_anrede::Tdlg_anrede(QWidget *parent)
    : TStammDialog({"dlg_anrede", QStringLiteral("Anrede"), 100, 309, 388, "btn_close",
                    QStringLiteral("Schliessen|Fenster schliessen"), "dbg_anrede", "dbn_anrede", false},
                   stamm::tab_anrede(), parent)
{
}

Tdlg_ort::Tdlg_ort(QWidget *parent)
    : TStammDialog({"dlg_ort", QStringLiteral("Postleitzahl und Ort"), 100, 292, 573, "btn_close",
                    QStringLiteral("Schliessen|Fensterschliessen"), "dbg_ort", "dbn_ort", true},
                   stamm::tab_ort(), parent)
{
}
