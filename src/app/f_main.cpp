#include "f_main.h"

#include "app/gaeste_uebersicht.h"

#include "app/app_help.h"
#include "app/command_groups.h"
#include "app/db_frm.h"
#include "app/dlg_info.h"
#include "app/dlg_teilen.h"
#include "card/karten_befehle.h"
#include "data/db_pipe.h"
#include "data/db_upgrade.h"
#include "data/helfer.h"
#include "output/save_dialog.h"
#include "data/rechte.h"
#include "db/app_error.h"
#include "db/db_ini.h"
#include "db/main_dm.h"
#include "f_SplashScreen.h"
#include "gastwerk_app.h"
#include "hint.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/private_server.h"
#include "platform/registry.h"
#include "ribbon.h"
#include "ui_resources.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>

TMain_Form *Main_Form = nullptr;

const QString TMain_Form::registry_key = QStringLiteral("Software/Quenbrik/sitzreigen/gastwerk");
const QString TMain_Form::person_title = person_befehl::title();
const QString TMain_Form::person_program = person_befehl::program();

namespace {

// One command as the action table of the window lists it.
struct Command
{
    QString name;
    QString category;
    QString caption;
    QString shortHint;
    QString longHint; // empty: the short part serves as both
    QKeySequence shortcut;
    bool enabled;
    QString icon;
};

QList<Command> commandTable()
{
    const bool on = true;
    const bool off = false;
    const QKeySequence none;
    // One command per line, as the window's table lists them.
    // clang-format off
    return {
        {"acm_offen", "Datei", "&Öffnen...", "Öffnen ", "Öffnen einer Karteikarte", QKeySequence(Qt::CTRL | Qt::Key_A), on, "document-open"},
        {"acm_suchen", "Datei", "&Suchen...", "Suchen", "Mitglied suchen", QKeySequence(Qt::CTRL | Qt::Key_F), on, "edit-find"},
        {"acm_neu", "Datei", "&Neu", "Neue Karteikarte ", "Erzeugt eine leere Karteikarte", none, on, "contact-new"},
        {"acm_loeschen", "Datei", "&Löschen...", "Löschen", " Löschen eines Mitgliedes", none, on, "edit-delete"},
        {"acm_import", "Datei", "&Importieren...", "Importieren", "Gäste aus einer Tabelle oder einem Adressbuch importieren", none, on, "list-add"},
        {"acm_pwd", "Datei", "&Passwort ändern...", "Passwort", "Ändern vom Passwort", none, off, "dialog-password"},
        {"acm_printer", "Datei", "&Drucker einrichten...", "Drucker einrichten", "Einrichten eines Druckers", none, on, "document-page-setup"},
        {"acm_ende", "Datei", "&Gastwerk Beenden", "Schliessen ", "Programm beenden", none, on, "application-exit"},
        {"acm_export", "Bearbeiten", "&Export...", "Export ", "Exportiert die Adressdaten in eine Textdatei", none, on, "x-office-spreadsheet"},
        {"acm_gebListe", "Bearbeiten", "&Geburtstagsliste...", "Geburtstagsliste ", "Erstellt eine Geburtstagsliste", none, on, "x-office-calendar"},
        {"acm_xml", "Bearbeiten", "XML Export...", "XML-Export", " Exportiert die Adressdaten in eine XML-Datei", none, on, "text-x-generic"},
        {"act_person", "Bearbeiten", "&Personenliste..", "Personenliste", " Programm starten um die Personen zu platzieren", none, on, "system-users"},
        {"acm_etiket", "Drucken", "E&tiketten Drucken...", "Etiketten drucken", "Etiketten Drucken", none, on, "mail-unread"},
        {"acm_mListe", "Drucken", "&GästeListe Drucken...", "Mitgliederliste", " Mitgliederliste Drucken", none, on, "document-print"},
        {"acm_printGebList", "Drucken", "Ge&burtstagsliste Drucken...", "Geburtstagsliste Drucken", "Druckt die Geburtstagsliste", none, on, "x-office-calendar"},
        {"acm_mitglieder_pdf", "PDF", "PDF Gasteliste...", "PDF Mitgliederliste", "Gibt die Mitgliederliste im PDF Format aus", none, on, "x-office-document"},
        {"acm_geblist_pdf", "PDF", "PDF Geburtstagsliste...", "PDF Geburtstagsliste", "Erstellt die Geburtstagsliste im PDF Format", none, on, "emblem-documents"},
        {"acm_stimme", "Tools", "&Festname...", "Tabelle Stimme ", "Tabelle Stimme bearbeiten", none, on, "emblem-favorite"},
        {"acm_nummer", "Tools", "&Nummer...", "Tabelle Nummer ", "Tabelle Nummer bearbeiten", none, on, "phone"},
        {"acm_anrede", "Tools", "&Anrede...", "Anrede ", "Die Anreden verwalten", none, on, "avatar-default"},
        {"acm_index", "Tools", "&Index", "Index ", "Erstellt die Indexe neu", none, off, "view-refresh"},
        {"acm_user", "Tools", "&User Liste...", "User Liste ", "Listet alle User der Datenbank auf", none, off, "view-list-bullet"},
        {"acm_rechte", "Tools", "Rechte...", "Rechte", "Benutzerrechte zuteilen ", none, on, "changes-prevent"},
        {"act_db", "Tools", "&Datenbank", "Datenbankverbindung", "Datenbankverbindung testen", none, on, "network-server"},
        {"act_sichern", "Tools", "&Sichern...", "Datenbank sichern", "Schreibt eine Sicherung der Datenbank in eine Datei", none, off, "document-save"},
        {"act_wiederherstellen", "Tools", "&Wiederherstellen...", "Datenbank wiederherstellen", "Ersetzt den Inhalt der Datenbank durch eine Sicherung", none, off, "document-open"},
        {"act_teilen", "Tools", "&Gemeinsam planen…", "Gemeinsam planen", "Die Datenbank mit Helfern an anderen Computern teilen", none, on, "system-users"},
        {"acm_ort", "Adressen", "&Ort...", "Orte ", "Postleitzahl und Orte bearbeiten", none, on, "mark-location"},
        {"acm_help", "Hilfe", "&Hilfe", "Hilfe ", "Hilfe anzeigen", QKeySequence(Qt::Key_F1), on, "help-contents"},
        {"acm_info", "Hilfe", "&Info...", "Infofenster ", "Zeigt Information über das Programm an", none, on, "help-about"},
        {"WindowCascade1", "Fenster", "Ü&berlappend", "Überlappend", "", none, on, "view-paged"},
        {"WindowTileHorizontal1", "Fenster", "&Horizontal anordnen", "Horizontal anordnen", "", none, on, "view-continuous"},
        {"WindowTileVertical1", "Fenster", "&Vertikal anordnen", "Vertikal anordnen", "", none, on, "view-dual"},
        {"WindowMinimizeAll1", "Fenster", "&Alle verkleinern", "Alle verkleinern", "", none, on, "go-bottom"},
        {"WindowArrange1", "Fenster", "An&ordnen", "Anordnen", "", none, on, "view-app-grid"},
        {"WindowClose1", "Fenster", "&Schliessen", "Schliessen", "", none, on, "window-close"},
    };
    // clang-format on
}

// A menu entry that shows its own caption and runs target: for the places
// where a command is listed under another caption than its action's.
QAction *captioned(QAction *target, const QString &caption, QObject *parent)
{
    auto *entry = new QAction(target->icon(), caption, parent);
    entry->setObjectName(target->objectName() + QStringLiteral("_entry"));
    auto sync = [entry, target] {
        entry->setEnabled(target->isEnabled());
        entry->setVisible(target->isVisible());
        entry->setToolTip(target->toolTip());
        entry->setStatusTip(target->statusTip());
    };
    sync();
    QObject::connect(target, &QAction::changed, entry, sync);
    QObject::connect(entry, &QAction::triggered, target, [target] { target->trigger(); });
    return entry;
}

// Keeps a widget over the whole visible card area, below the cards.
class ViewportFolger : public QObject
{
public:
    ViewportFolger(QWidget *widget, QObject *parent) : QObject(parent), m_widget(widget) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_widget)
            m_widget->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

QList<QMdiSubWindow *> arrangeable(QMdiArea *mdi)
{
    QList<QMdiSubWindow *> result;
    for (QMdiSubWindow *w : mdi->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            result.append(w);
    return result;
}

} // namespace

TMain_Form::TMain_Form(QWidget *parent) : QMainWindow(parent)
{
    init_ui_resources();
    Main_Form = this;
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(QStringLiteral("Gastwerk"));
    setProperty("help_context", help_context);
    QGuiApplication::setWindowIcon(program_icon());
    // F1 anywhere asks AppHelp for the topic of the focused control.
    m_helpKeys = new HelpKeyFilter(*this);
    qApp->installEventFilter(m_helpKeys);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdi_area"));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    // The overview fills the card area behind the cards, which stay its
    // child windows on top: the window keeps its size and the cards their room.
    m_uebersicht = new TGaesteUebersicht(this, m_mdi->viewport());
    m_uebersicht->lower();
    m_mdi->viewport()->installEventFilter(new ViewportFolger(m_uebersicht, m_mdi));
    connect(this, &TMain_Form::datenGeaendert, m_uebersicht, [this] { m_uebersicht->aktualisieren(); });

    createActions();
    createRibbon();
    createStatusBar();
    connectCommands();

    // First run: a client area of 730 x 589 at a place the system chooses.
    resize(730, 589);
}

TMain_Form::~TMain_Form()
{
    if (Main_Form == this)
        Main_Form = nullptr;
}

void TMain_Form::createActions()
{
    auto *manager = new QObject(this);
    manager->setObjectName(QStringLiteral("acm_main"));
    for (const Command &c : commandTable()) {
        auto *a = new QAction(command_icon(c.icon), c.caption, manager);
        a->setObjectName(c.name);
        a->setProperty("category", c.category);
        a->setToolTip(c.shortHint);
        a->setStatusTip(c.longHint.isEmpty() ? c.shortHint : c.longHint);
        if (!c.shortcut.isEmpty())
            a->setShortcut(c.shortcut);
        a->setEnabled(c.enabled);
        // Shortcuts work wherever the focus is in this window.
        addAction(a);
    }
}

void TMain_Form::createRibbon()
{
    m_ribbon = new Ribbon(this);
    setMenuWidget(m_ribbon);
    Ribbon &r = *m_ribbon;
    auto a = [this](const char *name) { return action(QString::fromLatin1(name)); };

    const int daten = r.addTab(QStringLiteral("Daten"), QStringLiteral("Daten verwalten|Verwaltet die Daten"));
    const int ausgeben = r.addTab(QStringLiteral("Ausgeben"), QStringLiteral("Datenexport|Adressdaten exportieren"));
    const int fenster = r.addTab(QStringLiteral("Fenster"), QStringLiteral("Fenster ordnen|Ordnet die Fenster"));
    const int drucken = r.addTab(QStringLiteral("Drucken"), QStringLiteral("Drucken|Adressdaten drucken"));
    const int tools =
        r.addTab(QStringLiteral("Tools"), QStringLiteral("Verwaltungtool|Tools um die Grunddaten zu verwalten"));
    const int hilfe = r.addTab(QStringLiteral("Hilfe"), QStringLiteral("Hilfe|Handbuch"));

    RibbonGroup *g = r.addGroup(daten, QStringLiteral("Karteikarte"),
                                QStringLiteral("Vireduvuru verwalten|Verwaltet die Vireduvuru"));
    g->addLarge(a("acm_offen"));
    g->addLarge(a("acm_suchen"));
    g->addSmall(a("acm_neu"));
    g->addSmall(a("acm_loeschen"));
    g = r.addGroup(daten, QStringLiteral("Import"), QStringLiteral("Gäste importieren|Gäste aus einer Tabelle oder einem Adressbuch importieren"));
    g->addLarge(a("acm_import"), QStringLiteral("&Importieren..."));
    g = r.addGroup(daten, QStringLiteral("Benutzer"), QStringLiteral("Benutzerdaten|Benutzerdaten verwalten"));
    g->addSmall(a("acm_rechte"), QStringLiteral("&Rechte..."));
    g->addSmall(a("acm_user"));
    g->addSmall(a("acm_index"));
    g->addSmall(a("acm_pwd"));

    g = r.addGroup(ausgeben, QStringLiteral("Export"), QStringLiteral("Standart export|Exportiert die Adressdaten"), 2);
    g->addSmall(a("acm_export"));
    g->addSmall(a("acm_gebListe"));
    g->addSmall(a("act_person"));
    g = r.addGroup(ausgeben, QStringLiteral("XML"), QStringLiteral("XML export|Exportiert die Adressen im XML-Format"));
    g->addLarge(a("acm_xml"), QStringLiteral("&XML Export..."));

    g = r.addGroup(fenster, QStringLiteral("Anordnen"), QStringLiteral("Karteikarten ordnen|Karteikarten anordnen"));
    for (const char *name : {"WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "WindowMinimizeAll1",
                             "WindowArrange1", "WindowClose1"})
        g->addLarge(a(name));
    g = r.addGroup(fenster, QStringLiteral("Übersicht"), QStringLiteral("Gästeübersicht|Zeigt die Gästeübersicht"));
    auto *zeigen = new QAction(command_icon(QStringLiteral("system-users")), QStringLiteral("&Gästeübersicht"), this);
    zeigen->setObjectName(QStringLiteral("act_uebersicht"));
    zeigen->setCheckable(true);
    zeigen->setChecked(true);
    zeigen->setToolTip(QStringLiteral("Gästeübersicht hinter den Karteikarten zeigen oder ausblenden"));
    connect(zeigen, &QAction::toggled, m_uebersicht, &QWidget::setVisible);
    g->addLarge(zeigen);

    g = r.addGroup(drucken, QStringLiteral("Gäste"),
                   QStringLiteral("Mitgliederdaten drucken|Druckt die Mitgliederdaten"));
    for (const char *name : {"acm_etiket", "acm_mListe", "acm_printGebList", "acm_printer"})
        g->addLarge(a(name));
    g = r.addGroup(drucken, QStringLiteral("PDF"), QStringLiteral("PFD-Dateien|Erstellt PDF-Dateien"));
    g->addLarge(a("acm_mitglieder_pdf"), QStringLiteral("&PDF Gasteliste..."));
    g->addLarge(a("acm_geblist_pdf"), QStringLiteral("P&DF Geburtstagsliste..."));

    g = r.addGroup(tools, QStringLiteral("Grunddaten"),
                   QStringLiteral("Grunddaten verwalten|Verwalten der Grunddaten"));
    g->addLarge(a("acm_stimme"));
    g->addLarge(a("acm_anrede"));
    g->addLarge(a("acm_nummer"));
    g = r.addGroup(tools, QStringLiteral("Adresse"), QStringLiteral("Adressen verwalten|Verwaltet die Adressen"));
    g->addLarge(a("acm_ort"));
    g->addLarge(a("act_db"));
    g = r.addGroup(tools, QStringLiteral("Sicherung"),
                   QStringLiteral("Datenbank sichern|Sichert die Datenbank und stellt sie wieder her"));
    // Shown once the session's level is known to be the extended one.
    RibbonGroup *sicherung = g;
    for (const char *name : {"act_sichern", "act_wiederherstellen"}) {
        QAction *command = a(name);
        command->setVisible(false);
        RibbonButton *button = g->addLarge(command);
        button->setVisible(false);
        connect(command, &QAction::changed, button, [button, command, sicherung] {
            button->setVisible(command->isVisible());
            sicherung->setVisible(command->isVisible());
        });
    }
    sicherung->setVisible(false);
    g = r.addGroup(tools, QStringLiteral("Gemeinsam"),
                   QStringLiteral("Gemeinsam planen|Die Datenbank mit Helfern teilen"));
    g->addLarge(a("act_teilen"));

    g = r.addGroup(hilfe, QStringLiteral("Informationen"),
                   QStringLiteral("Information|Informationen über die Adressverwaltung"));
    g->addLarge(a("acm_help"));
    g->addLarge(a("acm_info"));

    // The application menu: the entry "&Action" with its commands, and the
    // option button that ends the program.
    QMenu *menu = r.appMenu();
    menu->addAction(a("acm_offen"));
    menu->addAction(a("acm_suchen"));
    menu->addSeparator();
    QMenu *toolsMenu = menu->addMenu(QStringLiteral("&Tools"));
    toolsMenu->setObjectName(QStringLiteral("mnu_tools"));
    toolsMenu->addAction(a("acm_stimme"));
    toolsMenu->addAction(a("acm_nummer"));
    toolsMenu->addAction(a("acm_index"));
    toolsMenu->addAction(a("acm_anrede"));
    toolsMenu->addAction(a("acm_user"));
    toolsMenu->addAction(captioned(a("acm_rechte"), QStringLiteral("&Rechte..."), toolsMenu));
    QMenu *addressMenu = menu->addMenu(QStringLiteral("A&dressen"));
    addressMenu->setObjectName(QStringLiteral("mnu_adressen"));
    addressMenu->addAction(a("acm_ort"));
    menu->addSeparator();
    menu->addAction(a("acm_loeschen"));
    menu->addSeparator();
    menu->addAction(a("acm_ende"));

    // Key tip "F": Alt+F opens the application menu.
    auto *keyTip = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), this);
    keyTip->setObjectName(QStringLiteral("keytip_action"));
    connect(keyTip, &QShortcut::activated, m_ribbon, &Ribbon::openAppMenu);

    r.addQuickAccess(a("acm_offen"));
    r.addQuickAccess(a("acm_suchen"));
    r.setHelpAction(a("acm_help"));
    r.setCurrentTab(hilfe);
}

void TMain_Form::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setProperty("help_context", statusbar_help_context);
    const int widths[3] = {300, 20, 100};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar_panel%1").arg(i));
        m_panels[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_panels[i]->setMargin(1);
        if (i < 2) {
            m_panels[i]->setFixedWidth(widths[i]);
            bar->addWidget(m_panels[i]);
        } else {
            // The last panel reaches to the right edge, as the session line needs.
            m_panels[i]->setMinimumWidth(widths[i]);
            bar->addWidget(m_panels[i], 1);
        }
    }
}

void TMain_Form::setCommand(const QString &actionName, std::function<void()> handler)
{
    QAction *a = action(actionName);
    Q_ASSERT(a);
    // One command per action: a new handler replaces the one set before
    // (deleting the old holder breaks its connection).
    delete a->findChild<QObject *>(QStringLiteral("command"), Qt::FindDirectChildrenOnly);
    auto *command = new QObject(a);
    command->setObjectName(QStringLiteral("command"));
    connect(a, &QAction::triggered, command, [handler = std::move(handler)] { guarded(handler); });
}

void TMain_Form::connectCommands()
{
    setCommand(QStringLiteral("acm_ende"), [this] { act_endeExecute(); });
    setCommand(QStringLiteral("acm_printer"), [this] { act_druckeinrichtenExecute(); });
    setCommand(QStringLiteral("acm_index"), [this] { act_new_indexExecute(); });
    setCommand(QStringLiteral("act_db"), [this] { act_dbExecute(); });
    setCommand(QStringLiteral("acm_neu"), [this] { act_neuExecute(); });
    setCommand(QStringLiteral("acm_offen"), [this] { act_oeffnenExecute(); });
    setCommand(QStringLiteral("WindowCascade1"), [this] { m_mdi->cascadeSubWindows(); });
    setCommand(QStringLiteral("WindowTileHorizontal1"), [this] { tile(Qt::Vertical); });
    setCommand(QStringLiteral("WindowTileVertical1"), [this] { tile(Qt::Horizontal); });
    setCommand(QStringLiteral("WindowMinimizeAll1"), [this] { minimizeAll(); });
    setCommand(QStringLiteral("WindowArrange1"), [this] { arrangeIcons(); });
    setCommand(QStringLiteral("WindowClose1"), [this] { closeActiveCard(); });
    setCommand(QStringLiteral("acm_help"), [this] { act_helpExecute(); });
    setCommand(QStringLiteral("acm_info"), [this] { act_infoExecute(); });
    setCommand(QStringLiteral("act_person"), [this] { act_personExecute(); });
    // Every command group is wired here, so a main window made anywhere (the
    // program, a test, another start path) has all its commands.
    command_groups::install(*this);
    setCommand(QStringLiteral("act_teilen"), [this] {
        // A helper's computer has nothing to share: no private server is made.
        const QString invitedTo = helfer::eingeladenZu(db_ini::fileName());
        if (!invitedTo.isEmpty()) {
            msg::information(helfer::nurFuerDenGastgeber(invitedTo));
            return;
        }
        Tdlg_teilen dialog(private_server::defaultFolder(), db_ini::readOrDefaults(db_ini::fileName()).name, this);
        connect(&dialog, &Tdlg_teilen::helpRequested, &dialog, [](int context) { AppHelp(context); });
        dlg::run(dialog);
    });
}

void TMain_Form::act_neuExecute()
{
    karten_befehle::act_neuExecute(*this);
}

Tf_child_form *TMain_Form::open_karte(int nummer, const QString &caption)
{
    return karten_befehle::open_karte(*this, nummer, caption);
}

void TMain_Form::act_oeffnenExecute()
{
    karten_befehle::act_oeffnenExecute(*this);
}

bool TMain_Form::karten_abschliessen()
{
    return karten_befehle::karten_abschliessen(*this);
}

void TMain_Form::act_personExecute()
{
    person_befehl::act_personExecute(*this);
}

bool TMain_Form::startPerson(const QString &program, const QString &argument)
{
    return person_befehl::startPerson(program, argument);
}

TSaveDialog &TMain_Form::SaveDialog()
{
    if (!m_saveDialog)
        m_saveDialog = std::make_unique<TSaveDialog>();
    return *m_saveDialog;
}

QAction *TMain_Form::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

void TMain_Form::showSession()
{
    QString text = m_session;
    if (m_hostList && !m_session.isEmpty()) {
        if (const QString server = m_pipe->server_name(); !server.isEmpty())
            text += QStringLiteral(" – Server ") + server;
    }
    m_panels[2]->setText(text);
}

QString TMain_Form::statusPanel(int panel) const
{
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

void TMain_Form::app_eventsHint(const QString &hint)
{
    m_panels[0]->setText(hint);
}

bool TMain_Form::event(QEvent *event)
{
    // Every change of the current hint (controls, commands, menu entries)
    // arrives here as a status tip; it belongs in panel 0, not in a
    // temporary message that would cover the three panels.
    if (event->type() == QEvent::StatusTip) {
        app_eventsHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// --- Session state -------------------------------------------------------------------

void TMain_Form::fenster_nr_minus()
{
    --fenster_nr;
}

void TMain_Form::set_rechte(const QString &level)
{
    for (const QString &name : rechte::disabledActions(level) + rechte::alwaysDisabledActions())
        if (QAction *a = action(name))
            a->setEnabled(false);
    if (level == rechte::erweitert)
        action(QStringLiteral("act_db"))->setEnabled(true);
    // Backup and restore reach the whole database: the extended level only.
    for (const char *name : {"act_sichern", "act_wiederherstellen"})
        if (QAction *a = action(QString::fromLatin1(name))) {
            a->setVisible(level == rechte::erweitert);
            a->setEnabled(level == rechte::erweitert);
        }
    // Sharing opens the database to others: the extended level only.
    if (QAction *teilen = action(QStringLiteral("act_teilen")))
        teilen->setEnabled(level == rechte::erweitert);
    m_uebersicht->setRecht(level);
}

// --- Showing ---------------------------------------------------------------------------

void TMain_Form::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        first_show();
}

void TMain_Form::first_show()
{
    if (m_shown)
        return;
    m_shown = true;
    QString failure;
    try {
        readWindowMemory();
        m_pipe = std::make_unique<db_pipe>();
        if (SplashScreen)
            connectDatabase();
    } catch (const std::exception &e) {
        failure = error_text(e);
    } catch (...) {
        failure = unknown_error_text();
    }
    if (!failure.isNull()) {
        // Start-up has stopped. The splash window goes, the window stays
        // usable without a connection, so that act_db can correct DB.ini.
        closeSplash();
        AppException(failure);
        // The box said "Programm wird beendet".
        closeLater();
    }
    m_startupDone = true;
    emit startupFinished();
}

// Missing or unreadable values (the program ended without closing this
// window, or the file was damaged) mean "no stored position": the window
// keeps its first-start placement, and the next close writes them anew.
void TMain_Form::readWindowMemory()
{
    platform::Registry registry;
    if (!registry.keyExists(registry_key))
        registry.createKey(registry_key);
    int werte[4] = {};
    const QString namen[4] = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                              QStringLiteral("height")};
    try {
        for (int i = 0; i < 4; ++i)
            werte[i] = registry.readInteger(registry_key, namen[i]);
    } catch (const std::exception &) {
        firstPlacement();
        return;
    }
    if (werte[2] < 100 || werte[3] < 100) {
        firstPlacement();
        return;
    }
    resize(werte[2], werte[3]);
    // left and top are the frame's corner (see writeWindowMemory). A window
    // not yet on the screen does not know its frame: positioning the frame
    // itself lets the window manager put it there, title bar included.
    const QPoint corner(werte[0], werte[1]);
    if (QWindow *w = windowHandle())
        w->setFramePosition(corner);
    else
        move(corner);
    // Some window managers place the client area there instead: once the
    // frame is known, the frame is put where it was.
    frameTo(corner, 40);
}

void TMain_Form::frameTo(QPoint corner, int tries)
{
    QWindow *w = windowHandle();
    if (!w || !isVisible())
        return;
    // Checked for a while: the window manager's answer to a move comes late.
    // The client area is placed explicitly: not every window manager takes
    // a frame position as one.
    const QMargins rand = w->frameMargins();
    if (w->isExposed() && !rand.isNull() && frameGeometry().topLeft() != corner)
        w->setPosition(corner + QPoint(rand.left(), rand.top()));
    if (tries > 0)
        QTimer::singleShot(25, this, [this, corner, tries] { frameTo(corner, tries - 1); });
}

// Most of the screen, so that a record card with all its controls fits
// without scrolling; centred.
void TMain_Form::firstPlacement()
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect frei = s->availableGeometry();
    const QSize groesse(qMin(frei.width(), qMax(730, frei.width() * 9 / 10)),
                        qMin(frei.height(), qMax(589, frei.height() * 9 / 10)));
    resize(groesse.width(), qMax(100, groesse.height() - 40));
    const QPoint corner = frei.topLeft() + QPoint((frei.width() - groesse.width()) / 2,
                                                  (frei.height() - groesse.height()) / 2);
    if (QWindow *w = windowHandle())
        w->setFramePosition(corner);
    else
        move(corner);
}

void TMain_Form::writeWindowMemory()
{
    platform::Registry registry;
    if (!registry.keyExists(registry_key))
        return;
    // A maximised or minimised window remembers where it will come back to.
    // normalGeometry() is the inner area; the frame's corner is what move()
    // restores, so the frame is added back on, else the window would creep
    // by its frame on every such close.
    const bool normal = windowState() == Qt::WindowNoState;
    QPoint corner = frameGeometry().topLeft();
    QSize client = size();
    if (!normal) {
        const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        corner = normalGeometry().topLeft() - QPoint(margins.left(), margins.top());
        client = normalGeometry().size();
    }
    registry.writeInteger(registry_key, QStringLiteral("left"), corner.x());
    registry.writeInteger(registry_key, QStringLiteral("top"), corner.y());
    registry.writeInteger(registry_key, QStringLiteral("width"), client.width());
    registry.writeInteger(registry_key, QStringLiteral("height"), client.height());
    registry.sync();
}

void TMain_Form::connectDatabase()
{
    try {
        DbSettings settings;
        // A first start (no DB.ini yet) works with the defaults on the user's
        // private server, started here as for a DB.ini that names it; the
        // connection dialog comes only when that server cannot be had.
        bool known = !QFileInfo::exists(db_ini::fileName()) || db_ini::get_db(db_ini::fileName(), settings) == 0;
        known = known && private_server::prepareConnection(settings.server);
        if (!known) {
            bool abgelehnt = false;
            run_db_dialog(this, fenster_nr, AppHelp, &abgelehnt);
            // No to creating the database ends the program, without more boxes.
            if (abgelehnt) {
                closeSplash();
                closeLater();
                return;
            }
            settings = DbSettings();
            if (db_ini::get_db(db_ini::fileName(), settings) != 0)
                settings = DbSettings{QString(), QString(), QString(), QString()};
        }
        db_user = settings.user;
        db_pwd = settings.pwd;
        QString db_schema = settings.name;
        QString db_server = settings.server;

        // Usually the database is there: one login straight into it, instead
        // of a login to the server, a look for the database and a second
        // login. Whatever stops that (no database, refused login, a server
        // that cannot be reached) goes the long way, which tells the user.
        bool refused = false;
        QString refusal;
        bool connected = m_pipe->try_open_plus(db_user, db_pwd, db_schema, db_server, &refused, &refusal);
        // A refused login (the password changed on the server, or DB.ini
        // holds a wrong one) is the user's to mend: the connection dialog
        // comes with what DB.ini holds, until a login works or Cancel.
        while (!connected && refused) {
            closeSplash();
            bool abgelehnt = false;
            if (!ask_login_again(this, refusal, AppHelp, &abgelehnt))
                break; // the long way below says why, and the start ends
            if (abgelehnt) {
                closeLater();
                return;
            }
            settings = DbSettings();
            if (db_ini::get_db(db_ini::fileName(), settings) != 0)
                break;
            db_user = settings.user;
            db_pwd = settings.pwd;
            db_schema = settings.name;
            db_server = settings.server;
            connected = m_pipe->try_open_plus(db_user, db_pwd, db_schema, db_server, &refused, &refusal);
        }
        if (!connected) {
            m_pipe->open_min(db_user, db_pwd, db_server);
            if (!m_pipe->exist_schema(db_schema)) {
                if (!msg::confirmYes(QStringLiteral("Datanbank existiert nicht, soll sie angelegt werden?"))) {
                    closeSplash();
                    closeLater();
                    return;
                }
                m_pipe->create_db(db_schema);
            }
            m_pipe->close_db();
            connected = m_pipe->open_plus(db_user, db_pwd, db_schema, db_server) == 0;
        }
        if (connected) {
            db_rolle = m_pipe->get_rollename(db_user);
            set_rechte(db_rolle);
            db_upgrade::beim_anmelden(db_rolle);
            m_uebersicht->aktualisieren();
        } else {
            msg::error(QStringLiteral("Die Datenbak kann nicht geöffnet werden."));
        }

        if (SplashScreen)
            SplashScreen->waitMinimum();
        closeSplash();
        m_session = QLatin1Char(' ') + db_user + QLatin1Char(' ') + db_rolle + QLatin1Char(' ') + db_schema;
        m_hostList = connected && db_server.contains(QLatin1Char(','));
        if (m_hostList && dm_main)
            connect(dm_main, &Tdm_main::connected, this, &TMain_Form::showSession, Qt::UniqueConnection);
        showSession();
        if (!connected)
            closeLater();
    } catch (const std::exception &e) {
        throw AppError(error_text(e) + QStringLiteral(". Datenbank kann nicht geöffnet werden."), error_details(e));
    } catch (...) {
        throw AppError(unknown_error_text() + QStringLiteral(". Datenbank kann nicht geöffnet werden."));
    }
}

void TMain_Form::closeSplash()
{
    if (TSplashScreen *splash = SplashScreen.data()) {
        SplashScreen = nullptr;
        splash->close();
    }
}

void TMain_Form::closeLater()
{
    // Not from inside the showing itself: the window is still being shown.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// --- Closing ------------------------------------------------------------------------------

void TMain_Form::closeEvent(QCloseEvent *event)
{
    if (!karten_abschliessen()) {
        event->ignore();
        return;
    }
    guarded([this] { writeWindowMemory(); });
    if (m_pipe) {
        m_pipe->close_db();
        m_pipe.reset();
    }
    closeHelpViewer();
    QMainWindow::closeEvent(event);
}

void TMain_Form::closeHelpViewer()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->windowTitle() == QLatin1String("Gastwerk Hilfe"))
            w->close();
}

// --- Commands ------------------------------------------------------------------------------

void TMain_Form::act_endeExecute()
{
    if (karten_abschliessen() && msg::confirm(QStringLiteral("Wollen Sie das Programm wirklich beenden")))
        close();
}

QPrinter &TMain_Form::printer()
{
    // Made on first use: looking up the printers takes time the start does not need to spend.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void TMain_Form::act_druckeinrichtenExecute()
{
    dlg::printerSetup(this, printer(), QStringLiteral("Drucker einrichten"));
}

void TMain_Form::act_new_indexExecute()
{
    if (m_pipe)
        m_pipe->new_index();
}

void TMain_Form::act_dbExecute()
{
    run_db_dialog(this, fenster_nr, AppHelp);
}

void TMain_Form::act_helpExecute()
{
    AppHelp(help_context);
}

void TMain_Form::act_infoExecute()
{
    Tdlg_info dialog(this);
    dlg::run(dialog);
}

// --- Window arrangement ------------------------------------------------------------------

// Qt::Vertical stacks the cards one above the other (horizontal bands);
// Qt::Horizontal puts them side by side.
void TMain_Form::tile(Qt::Orientation stacking)
{
    const QList<QMdiSubWindow *> windows = arrangeable(m_mdi);
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const bool stacked = stacking == Qt::Vertical;
    const int length = stacked ? area.height() : area.width();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        const int from = length * i / n;
        const int to = length * (i + 1) / n;
        windows[i]->showNormal();
        if (stacked)
            windows[i]->setGeometry(0, from, area.width(), to - from);
        else
            windows[i]->setGeometry(from, 0, to - from, area.height());
    }
}

void TMain_Form::minimizeAll()
{
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        w->showMinimized();
    arrangeIcons();
}

void TMain_Form::arrangeIcons()
{
    // Minimised cards in rows along the bottom edge, left to right.
    const QRect area = m_mdi->viewport()->rect();
    int x = 0;
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (!w->isMinimized())
            continue;
        const QSize size = w->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, size.height());
        w->move(x, y - size.height());
        x += size.width();
    }
}

void TMain_Form::closeActiveCard()
{
    if (QMdiSubWindow *w = m_mdi->currentSubWindow())
        w->close();
}

void beiStartEnde(TMain_Form &form, std::function<void()> done)
{
    QObject::connect(&form, &TMain_Form::startupFinished, &form, std::move(done));
}
