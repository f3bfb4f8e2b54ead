#include "ribbon.h"

#include "hint.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int largeIcon = 32;
constexpr int smallIcon = 16;

// "&Öffnen..." -> "Öffnen...": the bar shows no access keys.
QString withoutAccessKeys(const QString &caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                plain += QStringLiteral("&&");
                ++i;
            }
            continue;
        }
        plain += caption.at(i);
    }
    return plain;
}

// Large buttons carry two caption lines, broken at the blank nearest the
// middle, so that long captions keep the tabs narrow and all large buttons
// of a tab are equally high.
QString twoLines(const QString &caption)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char(' ') &&
            (best < 0 || qAbs(caption.size() / 2 - i) < qAbs(caption.size() / 2 - best)))
            best = i;
    }
    if (best < 0)
        return caption + QLatin1Char('\n');
    return caption.left(best) + QLatin1Char('\n') + caption.mid(best + 1);
}

void sendHint(QWidget *from, const QString &text)
{
    QStatusTipEvent tip(text);
    QCoreApplication::sendEvent(from, &tip);
}

// The application button: white caption on blue, rounded at the top like a tab.
class AppButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        return QSize(metrics.horizontalAdvance(text()) + 28, metrics.height() + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() || isDown();
        const QColor blue = lit ? QColor(0x3c, 0x6c, 0xb8) : QColor(0x2b, 0x57, 0x9a);
        QPainterPath shape;
        const QRectF r = QRectF(rect()).adjusted(0, 2, -6, 0);
        shape.addRoundedRect(r.adjusted(0, 0, 0, 4), 3, 3); // only the top corners show
        painter.setClipRect(r);
        painter.fillPath(shape, blue);
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, text());
    }
};

} // namespace

// --- RibbonButton ---------------------------------------------------------------

RibbonButton::RibbonButton(QAction *action, Size size, const QString &caption, QWidget *parent)
    : QToolButton(parent), m_size(size), m_caption(caption)
{
    setObjectName(QStringLiteral("rbtn_") + action->objectName());
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    if (size == Large) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(largeIcon, largeIcon));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    } else {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        setIconSize(QSize(smallIcon, smallIcon));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setDefaultAction(action);
    showCaption();
}

QString RibbonButton::caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    return defaultAction() ? defaultAction()->text() : QString();
}

void RibbonButton::actionEvent(QActionEvent *event)
{
    QToolButton::actionEvent(event);
    // QToolButton puts the action's own text back whenever the action changes.
    if (event->type() == QEvent::ActionChanged && event->action() == defaultAction())
        showCaption();
}

void RibbonButton::leaveEvent(QEvent *event)
{
    QToolButton::leaveEvent(event);
    // Back on the group (or the bar): its hint is the current one again.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (!w->underMouse())
            break;
        if (!w->statusTip().isEmpty()) {
            sendHint(w, w->statusTip());
            break;
        }
    }
}

void RibbonButton::showCaption()
{
    const QString plain = withoutAccessKeys(caption());
    setText(m_size == Large ? twoLines(plain) : plain);
}

// --- RibbonGroup ----------------------------------------------------------------

RibbonGroup::RibbonGroup(const QString &caption, const QString &hint, int smallRows, QWidget *parent)
    : QFrame(parent), m_smallRows(smallRows)
{
    setToolTip(hint::shortPart(hint));
    setStatusTip(hint::longPart(hint));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 1);
    layout->setSpacing(0);
    m_columns = new QHBoxLayout;
    m_columns->setSpacing(2);
    layout->addLayout(m_columns, 1);
    m_caption = new QLabel(caption, this);
    m_caption->setObjectName(QStringLiteral("rib_group_caption"));
    QPalette grey = m_caption->palette();
    grey.setColor(QPalette::WindowText, QColor(0x5b, 0x64, 0x72));
    m_caption->setPalette(grey);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(m_caption);
}

QString RibbonGroup::caption() const
{
    return m_caption->text();
}

RibbonButton *RibbonGroup::addLarge(QAction *action, const QString &caption)
{
    auto *button = new RibbonButton(action, RibbonButton::Large, caption, this);
    m_columns->addWidget(button);
    m_smallColumn = nullptr;
    m_buttons.append(button);
    return button;
}

RibbonButton *RibbonGroup::addSmall(QAction *action, const QString &caption)
{
    if (!m_smallColumn || m_smallInColumn == m_smallRows) {
        m_smallColumn = new QVBoxLayout;
        m_smallColumn->setSpacing(1);
        m_smallColumn->addStretch(1);
        m_columns->addLayout(m_smallColumn);
        m_smallInColumn = 0;
    }
    auto *button = new RibbonButton(action, RibbonButton::Small, caption, this);
    // Keep the stretch last so that the column fills from the top.
    m_smallColumn->insertWidget(m_smallInColumn, button);
    ++m_smallInColumn;
    m_buttons.append(button);
    return button;
}

// --- Ribbon -----------------------------------------------------------------------

Ribbon::Ribbon(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("rib_main"));
    setWindowTitle(QStringLiteral("Gastwerk"));
    setToolTip(QStringLiteral("Menü"));
    setStatusTip(QStringLiteral("Funktionen ausführen"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Colours through the palette and a little painting of our own: a style
    // sheet would cost every start several milliseconds of polishing.
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, QColor(0xee, 0xf1, 0xf5));
    setPalette(bar);

    auto *layout = new QVBoxLayout(this);
    // One pixel above and below the pages for the lines paintEvent draws.
    layout->setContentsMargins(0, 0, 0, 1);
    layout->setSpacing(1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->setSpacing(2);
    layout->addLayout(top);

    m_appMenu = new QMenu(QStringLiteral("&Action"), this);
    m_appMenu->setObjectName(QStringLiteral("rib_appmenu"));
    m_appButton = new AppButton(this);
    m_appButton->setObjectName(QStringLiteral("rib_appbutton"));
    m_appButton->setText(QStringLiteral("Action"));
    m_appButton->setToolTip(QStringLiteral("Schnellzugriff"));
    m_appButton->setStatusTip(QStringLiteral("Schnellzugriff"));
    m_appButton->setMenu(m_appMenu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    m_appButton->setAttribute(Qt::WA_Hover);
    m_appButton->setFocusPolicy(Qt::NoFocus);
    top->addWidget(m_appButton, 0, Qt::AlignBottom);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("rib_tabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setMouseTracking(true);
    m_tabs->installEventFilter(this);
    top->addWidget(m_tabs, 0, Qt::AlignBottom);
    top->addStretch(1);

    m_quickBar = new QHBoxLayout;
    m_quickBar->setSpacing(0);
    top->addLayout(m_quickBar);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("rib_separator"));
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(18);
    top->addWidget(line);

    m_help = new QToolButton(this);
    m_help->setObjectName(QStringLiteral("rib_help"));
    m_help->setAutoRaise(true);
    m_help->setFocusPolicy(Qt::NoFocus);
    m_help->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_help->setIconSize(QSize(smallIcon, smallIcon));
    top->addWidget(m_help);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("rib_pages"));
    m_pages->setAutoFillBackground(true);
    QPalette pages = m_pages->palette();
    pages.setColor(QPalette::Window, QColor(0xfa, 0xfb, 0xfc));
    m_pages->setPalette(pages);
    layout->addWidget(m_pages);

    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
}

int Ribbon::addTab(const QString &caption, const QString &hint)
{
    auto *page = new QWidget(m_pages);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 3, 4, 2);
    row->setSpacing(4);
    row->addStretch(1);
    m_pages->addWidget(page);
    const int index = m_tabs->addTab(caption);
    m_tabs->setTabToolTip(index, hint::shortPart(hint));
    m_tabHints.append(hint);
    return index;
}

RibbonGroup *Ribbon::addGroup(int tab, const QString &caption, const QString &hint, int smallRows)
{
    QWidget *page = m_pages->widget(tab);
    auto *row = static_cast<QHBoxLayout *>(page->layout());
    const int before = row->count() - 1; // in front of the closing stretch
    if (before > 0) {
        auto *line = new QFrame(page);
        line->setObjectName(QStringLiteral("rib_separator"));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->insertWidget(before, line);
    }
    auto *group = new RibbonGroup(caption, hint, smallRows, page);
    group->setObjectName(QStringLiteral("grp_") + caption);
    row->insertWidget(row->count() - 1, group);
    return group;
}

int Ribbon::currentTab() const
{
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

QList<RibbonGroup *> Ribbon::groups(int tab) const
{
    QWidget *page = m_pages->widget(tab);
    return page ? page->findChildren<RibbonGroup *>(QString(), Qt::FindDirectChildrenOnly) : QList<RibbonGroup *>();
}

void Ribbon::openAppMenu()
{
    m_appButton->showMenu();
}

void Ribbon::addQuickAccess(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("qat_") + action->objectName());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(smallIcon, smallIcon));
    button->setDefaultAction(action);
    m_quickBar->addWidget(button);
    m_quickAccess.append(button);
}

void Ribbon::setHelpAction(QAction *action)
{
    m_help->setDefaultAction(action);
}

bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tabs) {
        int index = -2;
        if (event->type() == QEvent::MouseMove)
            index = m_tabs->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter)
            index = m_tabs->tabAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
            index = -1;
        if (index != -2 && index != m_hoveredTab) {
            m_hoveredTab = index;
            showHint(index >= 0 ? hint::longPart(m_tabHints.value(index)) : QString());
        }
    }
    return QFrame::eventFilter(watched, event);
}

void Ribbon::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(0xc3, 0xcb, 0xd6));
    const int above = m_pages->geometry().top() - 1;
    painter.drawLine(0, above, width(), above);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void Ribbon::showHint(const QString &text)
{
    sendHint(this, text);
}
