#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QToolButton>

class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// A button of the command bar showing one action: icon and caption (large:
// caption under a 32-pixel icon, wrapped onto two lines; small: caption
// beside a 16-pixel icon), the action's short hint as tooltip and its long
// hint as status tip. The caption may differ from the action's. Ampersands
// mark access keys in menus only: on the bar they would fight over Alt keys
// across groups, so the caption is shown without them.
class RibbonButton : public QToolButton
{
    Q_OBJECT

public:
    enum Size { Large, Small };

    RibbonButton(QAction *action, Size size, const QString &caption, QWidget *parent);

    // The caption as given (with its ampersand), the action's when none was given.
    QString caption() const;

protected:
    void actionEvent(QActionEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void showCaption();

    Size m_size;
    QString m_caption;
};

// One group of a tab: its buttons side by side (large buttons, or columns of
// small ones) above its caption. Hovering it shows its hint.
class RibbonGroup : public QFrame
{
    Q_OBJECT

public:
    RibbonGroup(const QString &caption, const QString &hint, int smallRows, QWidget *parent);

    QString caption() const;
    RibbonButton *addLarge(QAction *action, const QString &caption = QString());
    RibbonButton *addSmall(QAction *action, const QString &caption = QString());
    QList<RibbonButton *> buttons() const { return m_buttons; }

private:
    QHBoxLayout *m_columns;
    QVBoxLayout *m_smallColumn = nullptr;
    int m_smallInColumn = 0;
    int m_smallRows;
    QLabel *m_caption;
    QList<RibbonButton *> m_buttons;
};

// The tabbed command bar at the top of the main window: the application
// button with its menu, the tabs with their groups, a quick-access bar of
// icons and a help button. Tabs, groups and the bar itself carry hints.
class Ribbon : public QFrame
{
    Q_OBJECT

public:
    explicit Ribbon(QWidget *parent = nullptr);

    int addTab(const QString &caption, const QString &hint);
    RibbonGroup *addGroup(int tab, const QString &caption, const QString &hint, int smallRows = 3);

    QTabBar *tabBar() const { return m_tabs; }
    int currentTab() const;
    void setCurrentTab(int index);
    QString tabHint(int index) const { return m_tabHints.value(index); }
    QList<RibbonGroup *> groups(int tab) const;

    // The application button and the menu it opens.
    QToolButton *appButton() const { return m_appButton; }
    QMenu *appMenu() const { return m_appMenu; }
    // Opens the application menu (its key tip; blocks while the menu is open).
    void openAppMenu();

    void addQuickAccess(QAction *action);
    QList<QToolButton *> quickAccessButtons() const { return m_quickAccess; }
    void setHelpAction(QAction *action);
    QToolButton *helpButton() const { return m_help; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showHint(const QString &text);

    QToolButton *m_appButton;
    QMenu *m_appMenu;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
    QHBoxLayout *m_quickBar;
    QToolButton *m_help;
    QList<QToolButton *> m_quickAccess;
    QStringList m_tabHints;
    int m_hoveredTab = -1;
};
