#include "app/f_SplashScreen.h"
#include "app/f_main.h"
#include "card/f_karteikarte.h"
#include "app/ribbon.h"
#include "db/main_dm.h"
#include "fake_dialogs.h"
#include "fake_messages.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

// The main window without a database: its actions and command bar, the
// status line, window memory and the commands handled by the window itself.
class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splashIsFramelessCentredAndWaitsWithoutBlocking();
    void firstRunOpensWithDesignSizeAndPanels();
    void everyMainWindowHasEveryCommand_data();
    void everyMainWindowHasEveryCommand();
    void actionsCarryCaptionsHintsShortcuts_data();
    void actionsCarryCaptionsHintsShortcuts();
    void ribbonGroupsHoldTheirCommands_data();
    void ribbonGroupsHoldTheirCommands();
    void ribbonShowsCaptionsWithoutAccessKeys();
    void applicationMenuHoldsActionEntries();
    void altFOpensApplicationMenu();
    void shortcutsTriggerTheirActions_data();
    void shortcutsTriggerTheirActions();
    void hintsGoToPanelZero_data();
    void hintsGoToPanelZero();
    void hoveringTabsShowsTheirHints();

    void windowMemoryRoundTrip_data();
    void windowMemoryRoundTrip();
    void windowMemoryWrittenOnlyWhenKeyExists();
    void closingClosesTheHelpViewer();

    void endeAsksBeforeClosing_data();
    void endeAsksBeforeClosing();
    void printerSetupRunsThePlatformDialog();
    void databaseCommandRefusedWhileCardsAreOpen();
    void newIndexRunsWhenThePipeExists();

    void windowCloseClosesOnlyTheActiveCard();
    void tilingArrangesVisibleCards_data();
    void tilingArrangesVisibleCards();
    void minimiseAllAndArrangeIcons();
    void windowActionsWithoutCardsDoNothing();

private:
    // A shown main window; without a splash window its first showing does
    // not touch the database.
    std::unique_ptr<TMain_Form> shown();
    QList<QMdiSubWindow *> addCards(TMain_Form &form, int count);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<FakeMessages> m_messages;
    std::unique_ptr<Tdm_main> m_dm; // the program always has its data module, never connected here
};

namespace {

QStringList actionNames(const QList<RibbonButton *> &buttons)
{
    QStringList names;
    for (RibbonButton *b : buttons)
        names << b->defaultAction()->objectName();
    return names;
}

QStringList entryNames(const QMenu *menu)
{
    QStringList names;
    for (QAction *a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->title() : a->objectName());
    return names;
}

} // namespace

void TestMainForm::init()
{
    m_home = std::make_unique<TempHome>();
    m_messages = std::make_unique<FakeMessages>();
    m_dm = std::make_unique<Tdm_main>();
}

void TestMainForm::cleanup()
{
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    m_dm.reset();
    m_messages.reset();
    m_home.reset();
}

// A main window made here, not by the program's start, still has the
// commands of every group: each one, triggered, opens its dialog.
void TestMainForm::everyMainWindowHasEveryCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("export") << "acm_export" << "Tdlg_auswahl";
    QTest::newRow("birthday file") << "acm_gebListe" << "Tdlg_auswahl";
    QTest::newRow("xml") << "acm_xml" << "Tdlg_auswahl";
    QTest::newRow("guest list") << "acm_mListe" << "Tdlg_auswahl";
    QTest::newRow("guest list pdf") << "acm_mitglieder_pdf" << "Tdlg_auswahl";
    QTest::newRow("labels") << "acm_etiket" << "Tdlg_auswahl";
    QTest::newRow("birthday print") << "acm_printGebList" << "Tdlg_auswahl";
    QTest::newRow("birthday pdf") << "acm_geblist_pdf" << "Tdlg_auswahl";
    QTest::newRow("search") << "acm_suchen" << "Tdlg_suche";
    QTest::newRow("events") << "acm_stimme" << "Tdlg_stimme";
    QTest::newRow("number kinds") << "acm_nummer" << "Tdlg_nummer";
    QTest::newRow("salutations") << "acm_anrede" << "Tdlg_anrede";
    QTest::newRow("places") << "acm_ort" << "Tdlg_ort";
    QTest::newRow("rights") << "acm_rechte" << "Tfrm_recht";
}

void TestMainForm::everyMainWindowHasEveryCommand()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    // No database here: the dialogs open all the same (their reads show boxes).
    auto form = shown();
    form->db_rolle = QStringLiteral("ERWEITERT");
    form->set_rechte(form->db_rolle);
    QAction *a = form->action(action);
    QVERIFY(a);
    QVERIFY(a->isEnabled());
    QString seen;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &d) {
        seen = QString::fromLatin1(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    a->trigger();
    QCOMPARE(seen, dialog);
}

std::unique_ptr<TMain_Form> TestMainForm::shown()
{
    auto form = std::make_unique<TMain_Form>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("main window not exposed");
    return form;
}

QList<QMdiSubWindow *> TestMainForm::addCards(TMain_Form &form, int count)
{
    QList<QMdiSubWindow *> cards;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *card = form.mdiArea()->addSubWindow(new QWidget);
        card->setWindowTitle(QStringLiteral("Karte %1").arg(i));
        card->resize(200, 150);
        card->show();
        cards << card;
    }
    return cards;
}

void TestMainForm::splashIsFramelessCentredAndWaitsWithoutBlocking()
{
    auto *splash = new TSplashScreen(150);
    QCOMPARE(SplashScreen.data(), splash);
    splash->showAndPaint();
    QCOMPARE(splash->size(), QSize(877, 441));
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(splash->geometry().center(), splash->screen()->availableGeometry().center());
    // The picture fills the window: no plain fill colour.
    const QImage shown = splash->grab().toImage();
    QVERIFY(shown.pixelColor(100, 230) != shown.pixelColor(700, 300));
    QVERIFY(shown.pixelColor(100, 230) != QColor(0x4a, 0x12, 0x48));

    QElapsedTimer clock;
    clock.start();
    bool eventsRan = false;
    QTimer::singleShot(20, splash, [&] { eventsRan = true; });
    QVERIFY(splash->remainingMs() > 0);
    splash->waitMinimum();
    QVERIFY(clock.elapsed() >= 100);
    QVERIFY(eventsRan);
    QCOMPARE(splash->remainingMs(), 0);

    splash->close(); // destroys it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(SplashScreen.isNull());
}

void TestMainForm::firstRunOpensWithDesignSizeAndPanels()
{
    auto form = shown();
    QCOMPARE(form->windowTitle(), "Gastwerk");
    // Most of the screen, so that a record card with all its controls fits without scrolling.
    const QRect frei = form->screen()->availableGeometry();
    QVERIFY2(form->frameGeometry().width() >= frei.width() * 8 / 10, qPrintable(QString::number(form->width())));
    QVERIFY2(form->frameGeometry().height() >= frei.height() * 8 / 10, qPrintable(QString::number(form->height())));
    QVERIFY(frei.contains(form->frameGeometry()));
    QVERIFY2(form->mdiArea()->height() >= Tf_child_form::design_height + 30,
             qPrintable(QString::number(form->mdiArea()->height())));
    QVERIFY(form->mdiArea()->width() >= Tf_child_form::design_width + 10);
    QCOMPARE(form->centralWidget(), form->mdiArea());
    QVERIFY(platform::Registry().keyExists(TMain_Form::registry_key));
    QCOMPARE(form->statusBar()->objectName(), "StatusBar");
    const QList<QLabel *> panels = form->statusBar()->findChildren<QLabel *>(QRegularExpression("^StatusBar_panel"));
    QCOMPARE(panels.size(), 3);
    QCOMPARE(form->findChild<QLabel *>("StatusBar_panel0")->width(), 300);
    QCOMPARE(form->findChild<QLabel *>("StatusBar_panel1")->width(), 20);
    QVERIFY(form->findChild<QLabel *>("StatusBar_panel2")->width() >= 100);
    QVERIFY(form->pipe());
    QCOMPARE(form->fenster_nr, 0);
}

void TestMainForm::actionsCarryCaptionsHintsShortcuts_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("tip");    // short part of the hint
    QTest::addColumn<QString>("status"); // long part (the short one when there is none)
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("enabled");

    const QKeySequence none;
    auto row = [&](const char *name, const QString &caption, const QString &tip, const QString &status,
                   const QKeySequence &key = QKeySequence(),
                   bool enabled = true) { QTest::newRow(name) << caption << tip << status << key << enabled; };
    row("acm_offen", "&Öffnen...", "Öffnen ", "Öffnen einer Karteikarte", QKeySequence("Ctrl+A"));
    row("acm_suchen", "&Suchen...", "Suchen", "Mitglied suchen", QKeySequence("Ctrl+F"));
    row("acm_neu", "&Neu", "Neue Karteikarte ", "Erzeugt eine leere Karteikarte");
    row("acm_loeschen", "&Löschen...", "Löschen", " Löschen eines Mitgliedes");
    row("acm_import", "&Importieren...", "Importieren", "Gäste aus einer Tabelle oder einem Adressbuch importieren");
    row("acm_pwd", "&Passwort ändern...", "Passwort", "Ändern vom Passwort", none, false);
    row("acm_printer", "&Drucker einrichten...", "Drucker einrichten", "Einrichten eines Druckers");
    row("acm_ende", "&Gastwerk Beenden", "Schliessen ", "Programm beenden");
    row("acm_export", "&Export...", "Export ", "Exportiert die Adressdaten in eine Textdatei");
    row("acm_gebListe", "&Geburtstagsliste...", "Geburtstagsliste ", "Erstellt eine Geburtstagsliste");
    row("acm_xml", "XML Export...", "XML-Export", " Exportiert die Adressdaten in eine XML-Datei");
    row("act_person", "&Personenliste..", "Personenliste", " Programm starten um die Personen zu platzieren");
    row("acm_etiket", "E&tiketten Drucken...", "Etiketten drucken", "Etiketten Drucken");
    row("acm_mListe", "&GästeListe Drucken...", "Mitgliederliste", " Mitgliederliste Drucken");
    row("acm_printGebList", "Ge&burtstagsliste Drucken...", "Geburtstagsliste Drucken", "Druckt die Geburtstagsliste");
    row("acm_mitglieder_pdf", "PDF Gasteliste...", "PDF Mitgliederliste", "Gibt die Mitgliederliste im PDF Format aus");
    row("acm_geblist_pdf", "PDF Geburtstagsliste...", "PDF Geburtstagsliste",
        "Erstellt die Geburtstagsliste im PDF Format");
    row("acm_stimme", "&Festname...", "Tabelle Stimme ", "Tabelle Stimme bearbeiten");
    row("acm_nummer", "&Nummer...", "Tabelle Nummer ", "Tabelle Nummer bearbeiten");
    row("acm_anrede", "&Anrede...", "Anrede ", "Die Anreden verwalten");
    row("acm_index", "&Index", "Index ", "Erstellt die Indexe neu", none, false);
    row("acm_user", "&User Liste...", "User Liste ", "Listet alle User der Datenbank auf", none, false);
    row("acm_rechte", "Rechte...", "Rechte", "Benutzerrechte zuteilen ");
    row("act_db", "&Datenbank", "Datenbankverbindung", "Datenbankverbindung testen");
    row("acm_ort", "&Ort...", "Orte ", "Postleitzahl und Orte bearbeiten");
    row("acm_help", "&Hilfe", "Hilfe ", "Hilfe anzeigen", QKeySequence("F1"));
    row("acm_info", "&Info...", "Infofenster ", "Zeigt Information über das Programm an");
    row("WindowCascade1", "Ü&berlappend", "Überlappend", "Überlappend");
    row("WindowTileHorizontal1", "&Horizontal anordnen", "Horizontal anordnen", "Horizontal anordnen");
    row("WindowTileVertical1", "&Vertikal anordnen", "Vertikal anordnen", "Vertikal anordnen");
    row("WindowMinimizeAll1", "&Alle verkleinern", "Alle verkleinern", "Alle verkleinern");
    row("WindowArrange1", "An&ordnen", "Anordnen", "Anordnen");
    row("WindowClose1", "&Schliessen", "Schliessen", "Schliessen");
}

void TestMainForm::actionsCarryCaptionsHintsShortcuts()
{
    QFETCH(QString, caption);
    QFETCH(QString, tip);
    QFETCH(QString, status);
    QFETCH(QKeySequence, key);
    QFETCH(bool, enabled);
    TMain_Form form;
    QAction *a = form.action(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->toolTip(), tip);
    QCOMPARE(a->statusTip(), status);
    QCOMPARE(a->shortcut(), key);
    QCOMPARE(a->isEnabled(), enabled);
    QVERIFY(!a->icon().isNull());
    QCOMPARE(a->parent()->objectName(), "acm_main");
}

void TestMainForm::ribbonGroupsHoldTheirCommands_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("tabCaption");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("groupTip");
    QTest::addColumn<QString>("groupStatus");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("Karteikarte") << 0 << "Daten"
                                 << "Karteikarte"
                                 << "Vireduvuru verwalten"
                                 << "Verwaltet die Vireduvuru"
                                 << QStringList{"acm_offen", "acm_suchen", "acm_neu", "acm_loeschen"};
    QTest::newRow("Import") << 0 << "Daten"
                            << "Import"
                            << "Gäste importieren"
                            << "Gäste aus einer Tabelle oder einem Adressbuch importieren"
                            << QStringList{"acm_import"};
    QTest::newRow("Benutzer") << 0 << "Daten"
                              << "Benutzer"
                              << "Benutzerdaten"
                              << "Benutzerdaten verwalten"
                              << QStringList{"acm_rechte", "acm_user", "acm_index", "acm_pwd"};
    QTest::newRow("Export") << 1 << "Ausgeben"
                            << "Export"
                            << "Standart export"
                            << "Exportiert die Adressdaten" << QStringList{"acm_export", "acm_gebListe", "act_person"};
    QTest::newRow("XML") << 1 << "Ausgeben"
                         << "XML"
                         << "XML export"
                         << "Exportiert die Adressen im XML-Format" << QStringList{"acm_xml"};
    QTest::newRow("Anordnen") << 2 << "Fenster"
                              << "Anordnen"
                              << "Karteikarten ordnen"
                              << "Karteikarten anordnen"
                              << QStringList{"WindowCascade1",     "WindowTileHorizontal1", "WindowTileVertical1",
                                             "WindowMinimizeAll1", "WindowArrange1",        "WindowClose1"};
    QTest::newRow("Gäste") << 3 << "Drucken"
                           << "Gäste"
                           << "Mitgliederdaten drucken"
                           << "Druckt die Mitgliederdaten"
                           << QStringList{"acm_etiket", "acm_mListe", "acm_printGebList", "acm_printer"};
    QTest::newRow("PDF") << 3 << "Drucken"
                         << "PDF"
                         << "PFD-Dateien"
                         << "Erstellt PDF-Dateien" << QStringList{"acm_mitglieder_pdf", "acm_geblist_pdf"};
    QTest::newRow("Grunddaten") << 4 << "Tools"
                                << "Grunddaten"
                                << "Grunddaten verwalten"
                                << "Verwalten der Grunddaten" << QStringList{"acm_stimme", "acm_anrede", "acm_nummer"};
    QTest::newRow("Adresse") << 4 << "Tools"
                             << "Adresse"
                             << "Adressen verwalten"
                             << "Verwaltet die Adressen" << QStringList{"acm_ort", "act_db"};
    QTest::newRow("Informationen") << 5 << "Hilfe"
                                   << "Informationen"
                                   << "Information"
                                   << "Informationen über die Adressverwaltung" << QStringList{"acm_help", "acm_info"};
}

void TestMainForm::ribbonGroupsHoldTheirCommands()
{
    QFETCH(int, tab);
    QFETCH(QString, tabCaption);
    QFETCH(QString, group);
    QFETCH(QString, groupTip);
    QFETCH(QString, groupStatus);
    QFETCH(QStringList, commands);
    TMain_Form form;
    Ribbon *ribbon = form.ribbon();
    QCOMPARE(ribbon->objectName(), "rib_main");
    QCOMPARE(ribbon->tabBar()->count(), 6);
    QCOMPARE(ribbon->currentTab(), 5); // "Hilfe" when the window opens
    QCOMPARE(ribbon->tabBar()->tabText(tab), tabCaption);
    RibbonGroup *found = nullptr;
    for (RibbonGroup *g : ribbon->groups(tab))
        if (g->caption() == group)
            found = g;
    QVERIFY(found);
    QCOMPARE(found->toolTip(), groupTip);
    QCOMPARE(found->statusTip(), groupStatus);
    QCOMPARE(actionNames(found->buttons()), commands);
}

void TestMainForm::ribbonShowsCaptionsWithoutAccessKeys()
{
    TMain_Form form;
    auto button = [&](const char *name) {
        return form.ribbon()->findChild<RibbonButton *>(QStringLiteral("rbtn_") + QLatin1String(name));
    };
    // Captions of their own in the groups; ampersands only mark menu access keys.
    QCOMPARE(button("acm_rechte")->caption(), "&Rechte...");
    QCOMPARE(button("acm_rechte")->text(), "Rechte...");
    QCOMPARE(button("acm_xml")->caption(), "&XML Export...");
    QCOMPARE(button("acm_mitglieder_pdf")->caption(), "&PDF Gasteliste...");
    QCOMPARE(button("acm_geblist_pdf")->caption(), "P&DF Geburtstagsliste...");
    QCOMPARE(button("acm_geblist_pdf")->text(), "PDF\nGeburtstagsliste...");
    QCOMPARE(button("acm_offen")->text(), "Öffnen...\n");
    QCOMPARE(button("acm_offen")->toolTip(), "Öffnen ");
    // The own caption survives a change of the action.
    form.action("acm_rechte")->setEnabled(false);
    QCOMPARE(button("acm_rechte")->text(), "Rechte...");
    QVERIFY(!button("acm_rechte")->isEnabled());

    const QList<QToolButton *> quick = form.ribbon()->quickAccessButtons();
    QCOMPARE(quick.size(), 2);
    QCOMPARE(quick[0]->defaultAction(), form.action("acm_offen"));
    QCOMPARE(quick[1]->defaultAction(), form.action("acm_suchen"));
    for (QToolButton *b : quick)
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(form.ribbon()->helpButton()->defaultAction(), form.action("acm_help"));
    QCOMPARE(form.ribbon()->toolTip(), "Menü");
    QCOMPARE(form.ribbon()->statusTip(), "Funktionen ausführen");
}

void TestMainForm::applicationMenuHoldsActionEntries()
{
    TMain_Form form;
    QMenu *menu = form.ribbon()->appMenu();
    QCOMPARE(menu->title(), "&Action");
    QCOMPARE(form.ribbon()->appButton()->toolTip(), "Schnellzugriff");
    QCOMPARE(entryNames(menu), (QStringList{"acm_offen", "acm_suchen", "-", "&Tools", "A&dressen", "-", "acm_loeschen",
                                            "-", "acm_ende"}));
    auto *tools = menu->findChild<QMenu *>("mnu_tools");
    QCOMPARE(entryNames(tools),
             (QStringList{"acm_stimme", "acm_nummer", "acm_index", "acm_anrede", "acm_user", "acm_rechte_entry"}));
    QAction *rechte = tools->actions().last();
    QCOMPARE(rechte->text(), "&Rechte...");
    QSignalSpy triggered(form.action("acm_rechte"), &QAction::triggered);
    // The command is wired in every main window: its editor opens and is closed here.
    QString opened;
    FakeDialogs dialogs;
    dialogs.answerDialog([&](QDialog &d) {
        opened = d.objectName();
        return int(QDialog::Rejected);
    });
    rechte->trigger();
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(opened, "frm_recht");
    // The entry follows the rights of its action.
    form.set_rechte("SCHREIBEN");
    QVERIFY(!rechte->isEnabled());
    QCOMPARE(entryNames(menu->findChild<QMenu *>("mnu_adressen")), QStringList{"acm_ort"});
}

void TestMainForm::altFOpensApplicationMenu()
{
    auto form = shown();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QWidget *popup = nullptr;
    QTimer::singleShot(0, form.get(), [&] {
        popup = QApplication::activePopupWidget();
        if (popup)
            popup->close();
    });
    QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
    QCOMPARE(popup, form->ribbon()->appMenu());
}

void TestMainForm::shortcutsTriggerTheirActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Ctrl+A opens") << "acm_offen" << int(Qt::Key_A) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+F searches") << "acm_suchen" << int(Qt::Key_F) << int(Qt::ControlModifier);
    QTest::newRow("F1 helps") << "acm_help" << int(Qt::Key_F1) << int(Qt::NoModifier);
}

void TestMainForm::shortcutsTriggerTheirActions()
{
    QFETCH(QString, action);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto form = shown();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // "Öffnen" shows the name tree, which must not wait for a user here.
    FakeDialogs dialogs;
    dialogs.answerDialogs([](QDialog &) { return int(QDialog::Rejected); });
    QSignalSpy triggered(form->action(action), &QAction::triggered);
    QTest::keyClick(form.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.size(), 1);
}

void TestMainForm::hintsGoToPanelZero_data()
{
    QTest::addColumn<QString>("widget"); // object name of the control under the mouse
    QTest::addColumn<int>("tab");        // tab to show first
    QTest::addColumn<QString>("panel");

    QTest::newRow("command") << "rbtn_acm_offen" << 0 << "Öffnen einer Karteikarte";
    QTest::newRow("long part with its blank") << "rbtn_acm_loeschen" << 0 << " Löschen eines Mitgliedes";
    QTest::newRow("window command: short part") << "rbtn_WindowTileVertical1" << 2 << "Vertikal anordnen";
    QTest::newRow("group") << "grp_Karteikarte" << 0 << "Verwaltet die Vireduvuru";
    QTest::newRow("quick access") << "qat_acm_suchen" << 0 << "Mitglied suchen";
    QTest::newRow("application button") << "rib_appbutton" << 0 << "Schnellzugriff";
}

void TestMainForm::hintsGoToPanelZero()
{
    QFETCH(QString, widget);
    QFETCH(int, tab);
    QFETCH(QString, panel);
    auto form = shown();
    form->ribbon()->setCurrentTab(tab);
    QWidget *target = form->findChild<QWidget *>(widget);
    QVERIFY(target);
    QEnterEvent enter(QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), target->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(target, &enter);
    QCOMPARE(form->statusPanel(0), panel);
    QVERIFY(form->statusBar()->currentMessage().isEmpty());
}

void TestMainForm::hoveringTabsShowsTheirHints()
{
    auto form = shown();
    QTabBar *tabs = form->ribbon()->tabBar();
    const QStringList tips = {"Daten verwalten", "Datenexport", "Fenster ordnen", "Drucken", "Verwaltungtool", "Hilfe"};
    const QStringList hints = {"Verwaltet die Daten",
                               "Adressdaten exportieren",
                               "Ordnet die Fenster",
                               "Adressdaten drucken",
                               "Tools um die Grunddaten zu verwalten",
                               "Handbuch"};
    QCOMPARE(tabs->count(), hints.size());
    for (int i = 0; i < tabs->count(); ++i) {
        const QPoint at = tabs->tabRect(i).center();
        QMouseEvent move(QEvent::MouseMove, at, tabs->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tabs, &move);
        QCOMPARE(form->statusPanel(0), hints[i]);
        QCOMPARE(tabs->tabToolTip(i), tips[i]);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tabs, &leave);
    QCOMPARE(form->statusPanel(0), "");
}

void TestMainForm::windowMemoryRoundTrip_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("closed maximised") << true;
}

// The window comes back where it was; one that was closed maximised comes
// back at its normal place and size, not moved by its frame.
void TestMainForm::windowMemoryRoundTrip()
{
    QFETCH(bool, maximised);
    for (int round = 0; round < 2; ++round) {
        auto first = shown();
        if (round == 0) {
            first->move(55, 66);
            first->resize(640, 480);
        }
        QTRY_COMPARE(first->pos(), QPoint(55, 66));
        if (maximised) {
            first->showMaximized();
            QTRY_VERIFY(first->isMaximized());
        }
        QVERIFY(first->close());
    }
    auto second = shown();
    QCOMPARE(second->pos(), QPoint(55, 66));
    QCOMPARE(second->size(), QSize(640, 480));
    platform::Registry registry;
    QCOMPARE(registry.readInteger(TMain_Form::registry_key, "left"), 55);
    QCOMPARE(registry.readInteger(TMain_Form::registry_key, "top"), 66);
}

void TestMainForm::windowMemoryWrittenOnlyWhenKeyExists()
{
    auto form = shown();
    platform::Registry().deleteKey(TMain_Form::registry_key);
    form->resize(600, 400);
    QVERIFY(form->close());
    QVERIFY(!platform::Registry().keyExists(TMain_Form::registry_key));
}

void TestMainForm::closingClosesTheHelpViewer()
{
    QWidget help;
    help.setWindowTitle("Gastwerk Hilfe");
    help.show();
    QWidget other;
    other.setWindowTitle("Gastwerk Hilfe 2");
    other.show();
    auto form = shown();
    QVERIFY(form->close());
    QVERIFY(!help.isVisible());
    QVERIFY(other.isVisible());
    QVERIFY(!form->pipe());
}

void TestMainForm::endeAsksBeforeClosing_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes closes") << true;
    QTest::newRow("No keeps the window") << false;
}

void TestMainForm::endeAsksBeforeClosing()
{
    QFETCH(bool, yes);
    auto form = shown();
    m_messages->answer(yes ? msg::Answer::Yes : msg::Answer::No);
    form->action("acm_ende")->trigger();
    QCOMPARE(m_messages->texts(), QStringList{"Wollen Sie das Programm wirklich beenden"});
    QCOMPARE(m_messages->boxes().first().buttons, "Yes|No");
    QCOMPARE(form->isVisible(), !yes);
}

void TestMainForm::printerSetupRunsThePlatformDialog()
{
    auto form = shown();
    QString title;
    QString okText;
    QTimer::singleShot(0, form.get(), [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            okText = box->button(QDialogButtonBox::Ok)->text();
        dialog->reject();
    });
    form->action("acm_printer")->trigger();
    QCOMPARE(title, "Drucker einrichten");
    QCOMPARE(okText, "OK");

    // The seam the other tests use: the dialog gets the window's one printer.
    QWidget *parent = nullptr;
    QPrinter *printer = nullptr;
    FakeDialogs dialogs;
    dialogs.answerPrint([&](QPrinter &pr, const dlg::Request &r) {
        parent = r.parent;
        printer = &pr;
        return false;
    });
    form->action("acm_printer")->trigger();
    QCOMPARE(parent, form.get());
    QCOMPARE(printer, &form->printer());
}

void TestMainForm::databaseCommandRefusedWhileCardsAreOpen()
{
    auto form = shown();
    form->fenster_nr = 1;
    form->action("act_db")->trigger();
    QCOMPARE(m_messages->texts(), QStringList{"Es sind noch Karteikarten offen. Bitte alles schliessen."});
    form->fenster_nr_minus();
    QCOMPARE(form->fenster_nr, 0);
}

void TestMainForm::newIndexRunsWhenThePipeExists()
{
    TMain_Form notShown;
    notShown.act_new_indexExecute();
    QVERIFY(m_messages->boxes().isEmpty());

    TestDatabase db;
    REQUIRE_DB(db);
    auto form = shown();
    form->act_new_indexExecute();
    QCOMPARE(m_messages->texts(), QStringList{"Index wurden erfolgreich neu erstellt"});
}

void TestMainForm::windowCloseClosesOnlyTheActiveCard()
{
    auto form = shown();
    const QList<QMdiSubWindow *> cards = addCards(*form, 3);
    form->mdiArea()->setActiveSubWindow(cards[1]);
    form->action("WindowClose1")->trigger();
    QTRY_COMPARE(form->mdiArea()->subWindowList().size(), 2);
    QCOMPARE(form->mdiArea()->subWindowList(), (QList<QMdiSubWindow *>{cards[0], cards[2]}));
}

void TestMainForm::tilingArrangesVisibleCards_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("aboveEachOther");

    QTest::newRow("horizontal: one above the other") << "WindowTileHorizontal1" << true;
    QTest::newRow("vertical: side by side") << "WindowTileVertical1" << false;
}

void TestMainForm::tilingArrangesVisibleCards()
{
    QFETCH(QString, action);
    QFETCH(bool, aboveEachOther);
    auto form = shown();
    const QList<QMdiSubWindow *> cards = addCards(*form, 3);
    cards[2]->showMinimized(); // stays an icon
    const QRect area = form->mdiArea()->viewport()->rect();
    form->action(action)->trigger();

    const QRect a = cards[0]->geometry();
    const QRect b = cards[1]->geometry();
    QVERIFY(!a.intersects(b));
    if (aboveEachOther) {
        QCOMPARE(a.width(), area.width());
        QCOMPARE(b.width(), area.width());
        QCOMPARE(a.top(), 0);
        QCOMPARE(b.top(), a.bottom() + 1);
        QCOMPARE(b.bottom(), area.bottom());
    } else {
        QCOMPARE(a.height(), area.height());
        QCOMPARE(b.height(), area.height());
        QCOMPARE(a.left(), 0);
        QCOMPARE(b.left(), a.right() + 1);
        QCOMPARE(b.right(), area.right());
    }
    QVERIFY(cards[2]->isMinimized());
}

void TestMainForm::minimiseAllAndArrangeIcons()
{
    auto form = shown();
    const QList<QMdiSubWindow *> cards = addCards(*form, 3);
    form->action("WindowMinimizeAll1")->trigger();
    for (QMdiSubWindow *card : cards)
        QVERIFY(card->isMinimized());

    cards[1]->move(150, 20); // dragged away
    form->action("WindowArrange1")->trigger();
    const int bottom = form->mdiArea()->viewport()->rect().bottom();
    int x = 0;
    for (QMdiSubWindow *card : cards) {
        QCOMPARE(card->geometry().bottom(), bottom);
        QCOMPARE(card->x(), x);
        x += card->width();
    }

    form->action("WindowCascade1")->trigger();
    QVERIFY(cards[0]->isMinimized()); // cascading leaves icons alone
}

void TestMainForm::windowActionsWithoutCardsDoNothing()
{
    auto form = shown();
    for (const char *name : {"WindowCascade1", "WindowTileHorizontal1", "WindowTileVertical1", "WindowMinimizeAll1",
                             "WindowArrange1", "WindowClose1"})
        form->action(QString::fromLatin1(name))->trigger();
    QVERIFY(form->isVisible());
    QVERIFY(m_messages->boxes().isEmpty());
}

QTEST_MAIN(TestMainForm)
#include "tst_main_form.moc"
