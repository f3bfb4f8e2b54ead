#include "app_help.h"

#include "app/f_main.h"
#include "ui_resources.h"

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString start_page = QStringLiteral("hauptfenster.html");

// Which page answers which help context. Several windows share a number
// (the editors of the number kinds, salutations and places carry the main
// window's 100; the event editor, password dialog and rights editor 101),
// so those pages cover all of their windows.
const QHash<int, QString> &contextPages()
{
    static const QHash<int, QString> table = {
        {1, QStringLiteral("statuszeile.html")},
        {5, QStringLiteral("startbild.html")},
        {18, QStringLiteral("loeschen.html")},
        {100, start_page},
        {101, QStringLiteral("grunddaten.html")},
        {102, QStringLiteral("fest_zuordnen.html")},
        {103, QStringLiteral("suche.html")},
        {104, QStringLiteral("karteikarte.html")},
        {105, QStringLiteral("namenliste.html")},
        {106, QStringLiteral("loeschen.html")},
        {107, QStringLiteral("verbindung.html")},
        {108, QStringLiteral("export_text.html")},
        {110, QStringLiteral("drucken.html")},
        {111, QStringLiteral("geburtstagsliste.html")},
        {112, QStringLiteral("xml_export.html")},
        {114, QStringLiteral("pdf.html")},
        {115, QStringLiteral("sitzordnung.html")},
        {116, QStringLiteral("info.html")},
        {121, QStringLiteral("neuer_gast.html")},
        {130, QStringLiteral("sichern.html")},
        {131, QStringLiteral("wiederherstellen.html")},
        {132, QStringLiteral("sitzplan.html")},
        {122, QStringLiteral("teilen.html")},
        {140, QStringLiteral("importieren.html")},
        {150, QStringLiteral("etiketten_bogen.html")},
        {151, QStringLiteral("umschlaege.html")},
        {152, QStringLiteral("dankbriefe.html")},
        {153, QStringLiteral("gaesteliste_neu.html")},
        {160, QStringLiteral("uebersicht.html")},
        {161, QStringLiteral("haushalte.html")},
        {162, QStringLiteral("antworten.html")},
    };
    return table;
}

QString resourcePath(const QString &file)
{
    // Gives the form QFile reads, such as :/help/suche.html; showPage puts qrc in front to make a
    // URL of it.
    return QStringLiteral(":/help/") + file;
}

// Text of a page as the reader sees it, for the search. A page that cannot be opened gives empty
// text, so it can then be found by its title alone.
QString plainText(const QString &file)
{
    QFile f(resourcePath(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Going through a document drops the tags and resolves entities, so a search word matches
    // neither markup nor misses an umlaut written as an entity.
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return doc.toPlainText();
}

QPointer<THelpViewer> &openViewer()
{
    // QPointer turns null by itself when the viewer is destroyed, whether by closing or together
    // with its owner. The function returns a reference so that AppHelp can store a new viewer in
    // it.
    static QPointer<THelpViewer> viewer;
    return viewer;
}

} // namespace

const QList<app_help::Page> &app_help::pages()
{
    static const QList<Page> list = {
        {start_page, QStringLiteral("Das Hauptfenster")},
        {QStringLiteral("neuer_gast.html"), QStringLiteral("Neue Gäste und Feste")},
        {QStringLiteral("karteikarte.html"), QStringLiteral("Die Karteikarte")},
        {QStringLiteral("uebersicht.html"), QStringLiteral("Wer kommt: die Gästeübersicht")},
        {QStringLiteral("haushalte.html"), QStringLiteral("Haushalte und Begleitungen")},
        {QStringLiteral("antworten.html"), QStringLiteral("Antworten, Menüs und Allergien")},
        {QStringLiteral("fest_zuordnen.html"), QStringLiteral("Einen Gast einem Fest zuordnen")},
        {QStringLiteral("namenliste.html"), QStringLiteral("Die Namenliste")},
        {QStringLiteral("suche.html"), QStringLiteral("Gäste suchen")},
        {QStringLiteral("loeschen.html"), QStringLiteral("Einen Gast löschen")},
        {QStringLiteral("grunddaten.html"), QStringLiteral("Grunddaten verwalten")},
        {QStringLiteral("auswahl.html"), QStringLiteral("Feste und Nummernarten auswählen")},
        {QStringLiteral("export_text.html"), QStringLiteral("Adressen als Textdatei")},
        {QStringLiteral("xml_export.html"), QStringLiteral("Adressen als XML-Datei")},
        {QStringLiteral("importieren.html"), QStringLiteral("Gäste importieren")},
        {QStringLiteral("geburtstagsliste.html"), QStringLiteral("Die Geburtstagsliste")},
        {QStringLiteral("drucken.html"), QStringLiteral("Gästeliste und Etiketten drucken")},
        {QStringLiteral("pdf.html"), QStringLiteral("Listen als PDF-Datei")},
        {QStringLiteral("etiketten_bogen.html"), QStringLiteral("Etiketten auf Bögen aus dem Handel")},
        {QStringLiteral("umschlaege.html"), QStringLiteral("Briefumschläge bedrucken")},
        {QStringLiteral("gaesteliste_neu.html"), QStringLiteral("Die Gästeliste je Gast")},
        {QStringLiteral("dankbriefe.html"), QStringLiteral("Dank offen: Dankbriefe")},
        {QStringLiteral("sitzordnung.html"), QStringLiteral("Gäste an die Sitzordnung übergeben")},
        {QStringLiteral("sitzplan.html"), QStringLiteral("Der Sitzplan")},
        {QStringLiteral("verbindung.html"), QStringLiteral("Die Verbindung zur Datenbank")},
        {QStringLiteral("sichern.html"), QStringLiteral("Die Datenbank sichern")},
        {QStringLiteral("wiederherstellen.html"), QStringLiteral("Eine Sicherung wiederherstellen")},
        {QStringLiteral("teilen.html"), QStringLiteral("Gemeinsam planen: die Gästekartei teilen")},
        {QStringLiteral("einladen.html"), QStringLiteral("Helfer einladen")},
        {QStringLiteral("einladung_annehmen.html"), QStringLiteral("Eine Einladung annehmen")},
        {QStringLiteral("rechte.html"), QStringLiteral("Rechte: Lesen, Schreiben, Erweitert")},
        {QStringLiteral("statuszeile.html"), QStringLiteral("Die Statuszeile")},
        {QStringLiteral("startbild.html"), QStringLiteral("Beim Start")},
        {QStringLiteral("info.html"), QStringLiteral("Info über das Programm")},
    };
    return list;
}

QString app_help::pageFor(int context)
{
    // value() returns an empty string for an unknown number and, unlike operator[] on a changeable
    // hash, adds no entry.
    return contextPages().value(context);
}

QList<int> app_help::contexts()
{
    // A hash returns its keys in no fixed order; sorting makes the result the same on each call.
    QList<int> list = contextPages().keys();
    std::sort(list.begin(), list.end());
    return list;
}

// --- The viewer --------------------------------------------------------------------

const QString THelpViewer::caption = QStringLiteral("Gastwerk Hilfe");

// Qt::Window makes this a separate window even with a parent; the parent still owns it and
// destroys it with itself.
THelpViewer::THelpViewer(QWidget *parent) : QWidget(parent, Qt::Window)
{
    init_ui_resources();
    setObjectName(QStringLiteral("frm_hilfe"));
    setWindowTitle(caption);
    // Closing destroys the viewer, which also clears the pointer in openViewer(), so callers must
    // not keep their own pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(880, 600);

    btn_zurueck = new QToolButton(this);
    btn_zurueck->setObjectName(QStringLiteral("btn_zurueck"));
    btn_zurueck->setIcon(command_icon(QStringLiteral("go-previous")));
    btn_zurueck->setText(QStringLiteral("Zurück"));
    btn_zurueck->setToolTip(QStringLiteral("Zurück zur vorigen Seite"));
    btn_zurueck->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_vor = new QToolButton(this);
    btn_vor->setObjectName(QStringLiteral("btn_vor"));
    btn_vor->setIcon(command_icon(QStringLiteral("go-next")));
    btn_vor->setText(QStringLiteral("Vor"));
    btn_vor->setToolTip(QStringLiteral("Vor zur nächsten Seite"));
    btn_vor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    edt_suche = new QLineEdit(this);
    edt_suche->setObjectName(QStringLiteral("edt_suche"));
    edt_suche->setPlaceholderText(QStringLiteral("Suchen in der Hilfe"));
    edt_suche->setClearButtonEnabled(true);

    auto *top = new QHBoxLayout;
    top->addWidget(btn_zurueck);
    top->addWidget(btn_vor);
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Suchen:"), this));
    top->addWidget(edt_suche, 1);

    lbx_inhalt = new QListWidget(this);
    lbx_inhalt->setObjectName(QStringLiteral("lbx_inhalt"));
    for (const app_help::Page &page : app_help::pages()) {
        auto *item = new QListWidgetItem(page.title, lbx_inhalt);
        // The row shows the title but carries the file name; clicks, the search and the selection
        // that follows the page all read it from here.
        item->setData(Qt::UserRole, page.file);
    }
    txt_seite = new QTextBrowser(this);
    txt_seite->setObjectName(QStringLiteral("txt_seite"));
    // Lets the browser find files that a page names without a path.
    txt_seite->setSearchPaths({QStringLiteral(":/help")});
    txt_seite->setOpenExternalLinks(true);

    auto *split = new QSplitter(this);
    split->addWidget(lbx_inhalt);
    split->addWidget(txt_seite);
    // The page, at index 1, takes the extra width when the window grows. The starting widths 270
    // and 610 add up to the window's 880.
    split->setStretchFactor(1, 1);
    split->setSizes({270, 610});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    // There is no history yet, and the browser's availability signals switch the buttons on once
    // there is.
    btn_zurueck->setEnabled(false);
    btn_vor->setEnabled(false);
    connect(btn_zurueck, &QToolButton::clicked, txt_seite, &QTextBrowser::backward);
    connect(btn_vor, &QToolButton::clicked, txt_seite, &QTextBrowser::forward);
    connect(txt_seite, &QTextBrowser::backwardAvailable, btn_zurueck, &QToolButton::setEnabled);
    connect(txt_seite, &QTextBrowser::forwardAvailable, btn_vor, &QToolButton::setEnabled);
    connect(lbx_inhalt, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    // Activation covers the keyboard, such as Return on a row, which itemClicked does not report.
    connect(lbx_inhalt, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { showPage(item->data(Qt::UserRole).toString()); });
    connect(edt_suche, &QLineEdit::textChanged, this, &THelpViewer::suchen);
    connect(txt_seite, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        // The contents list follows links and history.
        const QString file = url.fileName();
        // For qrc:/help/suche.html the name compared is suche.html. setCurrentRow raises neither
        // itemClicked nor itemActivated, so selecting the row does not load the page again.
        for (int i = 0; i < lbx_inhalt->count(); ++i)
            if (lbx_inhalt->item(i)->data(Qt::UserRole).toString() == file)
                lbx_inhalt->setCurrentRow(i);
    });
}

void THelpViewer::showContext(int context)
{
    // Keeps the number asked for even when it has no page and the start page is shown instead.
    m_context = context;
    const QString file = app_help::pageFor(context);
    showPage(file.isEmpty() ? start_page : file);
}

void THelpViewer::showPage(const QString &file)
{
    // Setting the source adds to the browser's history, so Back works for pages chosen from the
    // list as it does for links.
    txt_seite->setSource(QUrl(QStringLiteral("qrc") + resourcePath(file)));
}

QString THelpViewer::currentPage() const
{
    // The file name leaves out the path and any anchor after #; before a page is set it is empty.
    return txt_seite->source().fileName();
}

void THelpViewer::suchen(const QString &text)
{
    // Pages without the words are hidden from the contents list; every word
    // must be on the page, in any case.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Runs at each change of the search field and reads each page anew, so its cost grows with the
    // number and size of the pages.
    for (int i = 0; i < lbx_inhalt->count(); ++i) {
        QListWidgetItem *item = lbx_inhalt->item(i);
        // The title counts as page text. The space between keeps a word from matching across the
        // end of the title and the start of the page.
        const QString page = item->text() + QLatin1Char(' ') + plainText(item->data(Qt::UserRole).toString());
        // With no words the loop below changes nothing, so emptying the field brings all rows
        // back. For "gast  fest" both gast and fest must occur, also as parts of longer words.
        bool found = true;
        for (const QString &word : words)
            found = found && page.contains(word, Qt::CaseInsensitive);
        // Hiding keeps the rows and their file names in place, so the next search can show them
        // again.
        item->setHidden(!found);
    }
    // Marks the first word in the page now open, searching onward from its cursor. The check is
    // needed because first() must not be called on an empty list.
    if (!words.isEmpty())
        txt_seite->find(words.first());
}

void AppHelp(int context)
{
    // With WA_DeleteOnClose, close() only schedules the deletion, so the pointer is still valid
    // for the delete that follows; that delete also clears openViewer().
    if (THelpViewer *old = openViewer().data()) {
        old->close();
        delete old; // closed is not enough: the new one must be the only one at once
    }
    // A modal dialog blocks input to windows outside its own children, so the viewer has to be its
    // child to be usable.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = Main_Form;
    auto *viewer = new THelpViewer(owner);
    openViewer() = viewer;
    // The page is loaded before show(), so the window appears with its content already in place.
    viewer->showContext(context);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

THelpViewer *helpViewer()
{
    return openViewer().data();
}

// --- F1 ---------------------------------------------------------------------------------

int HelpKeyFilter::contextOf(const QWidget *w)
{
    // Shares the parent walk with eventFilter, so both agree on which widget decides.
    const QWidget *holder = holderOf(w);
    return holder ? holder->property("help_context").toInt() : 0;
}

const QWidget *HelpKeyFilter::holderOf(const QWidget *w)
{
    // A missing property reads as 0 and is passed over. parentWidget() also goes from a dialog to
    // its owner: an edit in a dialog with 103 gives 103, and if the dialog has none, the owner's
    // number counts.
    for (; w; w = w->parentWidget())
        if (w->property("help_context").toInt() > 0)
            return w;
    return nullptr;
}

// Qt first offers F1 as a ShortcutOverride and, if that is accepted, sends it as a key press
// instead of triggering a shortcut. Both steps must therefore reach the same decision, which is
// why they share the checks below.
bool HelpKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Both event types let through above are QKeyEvent objects, which is what makes this cast
    // valid.
    auto *key = static_cast<QKeyEvent *>(event);
    // F1 with Shift, Ctrl or another modifier goes on to its usual receiver.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    // A filter on the application also sees events sent to objects that are not widgets; those
    // have no parent widgets to search.
    QWidget *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return QObject::eventFilter(watched, event);
    const QWidget *holder = holderOf(w);
    // The main window's own topic is the F1 shortcut of acm_help.
    if (!holder || holder == Main_Form)
        return QObject::eventFilter(watched, event);
    const int context = holder->property("help_context").toInt();
    if (type == QEvent::ShortcutOverride) {
        // Taken before any F1 shortcut, so that the key press comes here with
        // the control that has the focus.
        event->accept();
        return true;
    }
    // Returning true ends the key press here. Otherwise an unused press would pass to the parent
    // widget, come through this filter again and open the help a second time.
    AppHelp(context);
    return true;
}
