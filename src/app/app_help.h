#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QToolButton;
class CommandHost;

// The help of the program: German pages kept as resources (:/help), one per
// window or task, addressed by the help context numbers the windows carry.
namespace app_help {

struct Page
{
    QString file;  // under :/help
    QString title; // as the contents list shows it
};

// Every page, in the order of the contents list.
const QList<Page> &pages();
// The page file of context (empty when no page belongs to it).
QString pageFor(int context);
// Every context number that has a page.
QList<int> contexts();

} // namespace app_help

// "Gastwerk Hilfe": the help viewer, a window of its own with back and
// forward, the contents list and a search over all pages.
class THelpViewer : public QWidget
{
    Q_OBJECT

public:
    static const QString caption;

    explicit THelpViewer(QWidget *parent = nullptr);

    // Shows the page of context, or the start page when there is none.
    void showContext(int context);
    int context() const { return m_context; }
    // The file of the page shown ("karteikarte.html").
    QString currentPage() const;

    QToolButton *btn_zurueck;
    QToolButton *btn_vor;
    QLineEdit *edt_suche;
    QListWidget *lbx_inhalt;
    QTextBrowser *txt_seite;

private:
    void showPage(const QString &file);
    void suchen(const QString &text);

    int m_context = 0;
};

// The help handler of the application: closes an open help viewer and opens
// a new one at context. The viewer belongs to the modal dialog in front, if
// any (else it could not be used while the dialog runs, and it goes with
// it), otherwise to the window of the host whose HelpKeyFilter is installed.
void AppHelp(int context);
// The open help viewer, or null.
THelpViewer *helpViewer();

// Makes F1 anywhere in the program ask AppHelp for the help context of the
// focused control: the nearest "help_context" property from the control up
// through its windows. Where that is the main window's own, the key is left
// to acm_help's F1 shortcut. Installed on the application by the main window.
class HelpKeyFilter : public QObject
{
public:
    // A child of host's window, which becomes the help's owner.
    explicit HelpKeyFilter(CommandHost &host);
    // The help context of w: its own or its nearest parent's; 0 when none.
    static int contextOf(const QWidget *w);
    // The widget whose help context that is (w or a parent), or null.
    static const QWidget *holderOf(const QWidget *w);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};
