/*
 * Fills two columns of check boxes from the database while the dialog is constructed and turns the
 * ticks into id lists when it closes. Each box carries its row's key in the property "tag", which
 * is all the results are built from. Switching to radio buttons hides the boxes, and that hidden
 * state later tells the closing code which kind of result to build. The dialog's size is fixed at
 * construction from the row counts, so the later mode switch has to fit into it.
 */
#include "auswahl_dlg.h"

#include "data/db_pipe.h"
#include "output/save_dialog.h"
#include "platform/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <exception>

namespace {

constexpr int row_top = 16;
constexpr int row_step = 20;
constexpr int growth_per_row = 16;

// Rethrows the stored exception to get at its type. Anything not derived from std::exception gives
// an empty text, so the message box then shows only the sentence the caller appends.
QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

Tdlg_auswahl::Tdlg_auswahl(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlg_auswahl"));
    setWindowTitle(QStringLiteral("Fest und Nummernarten"));
    setModal(true);
    setHelpContext(help_context);
    setProperty("help_keyword", QStringLiteral("Makro"));

    // The boxes sit in an area that scrolls once a column has more rows than
    // the space the dialog grows to.
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("scr_auswahl"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(false);
    // Created without a parent because setWidget() below hands it to the scroll area. As the area
    // does not resize it, fitRows() has to.
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("pnl_auswahl"));
    m_area->setWidget(m_rows);

    rad_grp_fest = new QGroupBox(QStringLiteral("Fest"), m_rows);
    rad_grp_fest->setObjectName(QStringLiteral("rad_grp_fest"));
    rad_grp_fest->setGeometry(8, 8, 276, 41);
    rad_grp_fest->hide();
    m_radios = new QButtonGroup(this);

    ckb_geladen = new QCheckBox(QStringLiteral("Nur geladene Gäste"), this);
    ckb_geladen->setObjectName(QStringLiteral("ckb_geladen"));
    ckb_geladen->setGeometry(13, 55, 169, 17);

    // Captions of the standard buttons as the platform (and its translation) names them.
    QDialogButtonBox standard;
    btn_ok = new QPushButton(this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_ok->setText(standard.addButton(QDialogButtonBox::Ok)->text());
    btn_ok->setGeometry(45, 81, 82, 25);
    btn_ok->setDefault(true);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    btn_abbrechen = new QPushButton(this);
    btn_abbrechen->setObjectName(QStringLiteral("btn_abbrechen"));
    btn_abbrechen->setText(standard.addButton(QDialogButtonBox::Abort)->text());
    btn_abbrechen->setGeometry(152, 81, 82, 25);
    connect(btn_abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    int height = 120;
    try {
        db_pipe pipe;
        // All four lists are read before the first box is made, so a failed read leaves both
        // columns empty.
        const QStringList fest = pipe.get_stimme();
        const QStringList fest_id = pipe.get_stimme_id();
        const QStringList nummer = pipe.get_nummer();
        const QStringList nummer_id = pipe.get_nummer_id();
        for (qsizetype i = 0; i < fest.size(); ++i)
            addBox(chk_fest, 10, int(i), fest.at(i), fest_id.value(i));
        anz_fest = int(chk_fest.size());
        for (qsizetype j = 0; j < nummer.size(); ++j)
            addBox(chk_nummer, 150, int(j), nummer.at(j), nummer_id.value(j));
        anz_nummer = int(chk_nummer.size());
    } catch (...) {
        // With no boxes and no radio items, buildResults() returns early and this value survives
        // the close.
        fest_auswahl = QStringLiteral("(1)");
        msg::error(exceptionText(std::current_exception()) + QStringLiteral(" Datenbankzugriff wurde verweigert"));
        anz_fest = int(chk_fest.size());
        anz_nummer = int(chk_nummer.size());
    }

    // The longer column sets the growth, capped at max_rows. Five events and three number kinds
    // give n = 5 and grow = 80: the height becomes 200 and the buttons move from y 81 to 161.
    const int n = std::min(std::max(anz_fest, anz_nummer), max_rows);
    const int grow = growth_per_row * n;
    height += grow;
    for (QWidget *w :
         {static_cast<QWidget *>(btn_ok), static_cast<QWidget *>(btn_abbrechen), static_cast<QWidget *>(ckb_geladen)})
        w->move(w->x(), w->y() + grow);
    m_area->setGeometry(0, 0, 292, ckb_geladen->y() - 2);
    // Uses the uncapped count, so rows beyond max_rows stay reachable. Rows take 20 pixels but the
    // dialog grows by 16 for each: nine rows need 196 of 197 pixels, ten need 216 of 213 and
    // scroll.
    fitRows(row_top + row_step * std::max(anz_fest, anz_nummer));
    setFixedSize(292, height);
}

// Sets the size of the scrolled content. The vertical bar's width is taken off when it will
// appear, since the horizontal bar is switched off and covered content could not be reached.
void Tdlg_auswahl::fitRows(int height)
{
    const bool scrolls = height > m_area->height();
    m_rows->resize(292 - (scrolls ? m_area->verticalScrollBar()->sizeHint().width() : 0), height);
}

QString Tdlg_auswahl::caption(const QString &name)
{
    // An "&" in a name is shown, not taken as the underlined access key.
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QCheckBox *Tdlg_auswahl::addBox(QList<QCheckBox *> &column, int left, int row, const QString &name, const QString &key)
{
    auto *box = new QCheckBox(caption(name), m_rows);
    box->setObjectName(QStringLiteral("%1_%2").arg(left == 10 ? "chk_fest" : "chk_nummer").arg(row));
    box->setGeometry(left, row_top + row_step * row, 120, 17);
    bool ok = false;
    // A key that is missing or not a whole number gives tag 0; "12" gives 12.
    const int tag = key.toInt(&ok);
    box->setProperty("tag", ok ? tag : 0);
    column << box;
    return box;
}

void Tdlg_auswahl::setHelpContext(int context)
{
    setProperty("help_context", context);
}

void Tdlg_auswahl::ohne_nummer()
{
    for (QCheckBox *box : chk_nummer) {
        box->setEnabled(false);
        box->hide();
    }
}

void Tdlg_auswahl::radio_buttons()
{
    for (QCheckBox *box : chk_fest + chk_nummer) {
        box->setEnabled(false);
        box->hide();
    }
    db_pipe pipe;
    const QStringList names = pipe.get_stimme();
    rad_grp_fest->show();
    // Events added since construction are left out, because the dialog was sized for anz_fest
    // rows.
    const int items = std::min(anz_fest, int(names.size()));
    const int height = rad_grp_fest->height() + growth_per_row * items;
    fitRows(8 + height + 4);
    // Beside a scroll bar the group gives up the width the bar takes.
    rad_grp_fest->resize(std::min(rad_grp_fest->width(), m_rows->width() - 16), height);
    // The items share the group's height below its title, as a radio group does.
    const int title = 18;
    // Five items make the group 41 + 80 = 121 high, so step is (121 - 18 - 4) / 5 = 19. A single
    // item would get 35, which is why the item height is capped at 20.
    const int step = items > 0 ? (height - title - 4) / items : 0;
    for (int i = 0; i < items; ++i) {
        auto *item = new QRadioButton(caption(names.at(i)), rad_grp_fest);
        item->setObjectName(QStringLiteral("rad_fest_%1").arg(i));
        // The unescaped name is kept here because the button's text has each "&" doubled;
        // buildResults() returns this one.
        item->setProperty("name", names.at(i));
        item->setGeometry(8, title + step * i, rad_grp_fest->width() - 16, std::min(step, 20));
        m_radios->addButton(item, i);
    }
    if (QAbstractButton *first = m_radios->button(0))
        first->setChecked(true);
}

void Tdlg_auswahl::buildResults()
{
    // A box that is merely scrolled out of view does not count as hidden. In single-event mode the
    // id lists and nummer_auswahl are left as they were.
    const bool checkBoxes = !chk_fest.isEmpty() && !chk_fest.first()->isHidden();
    if (!checkBoxes) {
        if (QAbstractButton *chosen = m_radios->checkedButton())
            fest_auswahl = chosen->property("name").toString();
        return;
    }
    const auto ticked = [](const QList<QCheckBox *> &column) {
        QList<int> keys;
        for (QCheckBox *box : column)
            if (box->isChecked())
                keys << box->property("tag").toInt();
        return IdListe(keys);
    };
    fest_ids = ticked(chk_fest);
    fest_auswahl = fest_ids.text();
    nummer_ids = ticked(chk_nummer);
    nummer_auswahl = nummer_ids.text();
}

// OK, cancel and the window's close button all end here. The results are built before
// QDialog::done() because that call emits the signals announcing the close; an exception is
// reported and the dialog still closes.
void Tdlg_auswahl::done(int result)
{
    try {
        buildResults();
    } catch (...) {
        msg::error(exceptionText(std::current_exception()) + QStringLiteral(" Daten können nicht ausgelesen werden"));
    }
    QDialog::done(result);
}

QString Tdlg_auswahl::dateiVorschlag(const QString &sonst) const
{
    QStringList namen;
    // Reads the boxes directly and undoes the doubling from caption(), so "Tanz && Essen" becomes
    // "Tanz & Essen". Ticking Hochzeit and Taufe suggests "Hochzeit-Taufe"; no tick or more than
    // three returns sonst unchanged.
    for (const QCheckBox *box : chk_fest)
        if (box->isChecked())
            namen << box->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (namen.isEmpty() || namen.size() > 3)
        return sonst;
    return TSaveDialog::dateiname(namen.join(QLatin1Char('-')), sonst);
}
