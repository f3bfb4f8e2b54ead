#pragma once

#include "app/command_host.h"
#include "app/person_befehl.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class TGaesteUebersicht;
class QPrinter;
class Ribbon;
class Tf_child_form;
class TSaveDialog;
class db_pipe;

// The main window: a multi-document window whose child windows are the
// record cards, with the command bar rib_main on top and the status bar at
// the bottom. Every command of the program is one of its actions, named as
// the commands are (acm_offen, ..., WindowClose1), so that shortcuts, the
// command bar, menus and tests reach the same object.
class TMain_Form : public QMainWindow, public CommandHost
{
    Q_OBJECT

public:
    static constexpr int help_context = 100;
    static constexpr int statusbar_help_context = 1;
    // The selection dialog of the hand-over to the seating program.
    static constexpr int person_help_context = person_befehl::help_context;
    // The seating program: its window title and its file name (".exe" on Windows).
    static const QString person_title;
    static const QString person_program;
    // Starts the seating program (found beside this program or on PATH) with
    // argument; when it is missing or does not start, a box says so. True when
    // it runs.
    static bool startPerson(const QString &program, const QString &argument);
    // The window memory under the current user's registry.
    static const QString registry_key;

    explicit TMain_Form(QWidget *parent = nullptr);
    ~TMain_Form() override;

    // --- Session state -----------------------------------------------------------

    // Record cards created and not yet closed. A new card takes the current
    // value as its number and raises it; fenster_nr_minus lowers it again.
    int fenster_nr = 0;
    // User, password and rights level of the session, set at the first showing.
    QString db_user;
    QString db_pwd;
    QString db_rolle;

    // The window's own db_pipe: created at the first showing, deleted at close.
    db_pipe *pipe() const override { return m_pipe.get(); }

    QString sessionUser() const override { return db_user; }
    QString sessionPassword() const override { return db_pwd; }
    void setSessionPassword(const QString &password) override { db_pwd = password; }
    QString sessionLevel() const override { return db_rolle; }

    int fenster_nr_plus() override { return fenster_nr++; }
    void karteGespeichert() override { emit datenGeaendert(); }
    void fenster_nr_minus() override;

    // Disables the actions that level does not allow (see rechte.h) and
    // enables act_db for the extended level; never enables what the window's
    // design keeps disabled.
    void set_rechte(const QString &level);

    // --- Showing and closing -----------------------------------------------------------

    // The first showing: window memory, the window's db_pipe and, while the
    // splash window exists, the connection to the database (DB.ini, login,
    // creating the database on request, rights, status line). Runs once, from
    // the first showEvent; an error that stops it is shown by AppException,
    // after which the splash window is gone and the window stays usable, so
    // that the connection can be corrected through act_db.
    void first_show();
    // True once first_show has run to its end or stopped.
    bool startupDone() const { return m_startupDone; }

    // --- Parts of the window --------------------------------------------------------

    QWidget *dialogParent() override { return this; }
    QMdiArea *mdiArea() const override { return m_mdi; }
    Ribbon *ribbon() const override { return m_ribbon; }
    // The action named name (nullptr when there is none).
    QAction *action(const QString &name) const override;
    // Makes handler the command of the action named actionName. The handler
    // runs guarded: an error it lets escape goes to AppException.
    void setCommand(const QString &actionName, std::function<void()> handler) override;
    // The text of status panel 0, 1 or 2.
    QString statusPanel(int panel) const;

    // Shows hint in status panel 0: the long part of the hint of the control
    // or command under the mouse.
    void app_eventsHint(const QString &hint);

    // --- Commands handled here -----------------------------------------------------------

    void act_endeExecute();
    void act_druckeinrichtenExecute();
    void act_new_indexExecute();
    void act_dbExecute();

    // --- Help, About, seating program (app/person_befehl.cpp) -----------------------

    // The help at the main window's topic (acm_help, the ribbon's help button).
    void act_helpExecute();
    // The About dialog, modal (through the dialog service).
    void act_infoExecute();
    // The chosen event's invited guests into table gast, then the seating
    // program "person" with the argument event name + "#DB", unless its window
    // is open already. The program is looked for next to this program's
    // executable, then on PATH.
    void act_personExecute();

    // --- Record cards (card/karten_befehle.cpp) -------------------------------------------

    // A new, empty card "Leere Karteikarte " + fenster_nr.
    void act_neuExecute();
    // A new card of the stored guest nummer with caption, shown; also when
    // the guest is open in another card already.
    Tf_child_form *open_karte(int nummer, const QString &caption) override;
    // The name tree; the picked guest's card opens.
    void act_oeffnenExecute();

    // The window's one printer, which the printer-setup dialog sets up.
    QPrinter &printer();

    // The one save dialog of the text and XML exports, kept for the life of
    // the window so that the file type chosen last is chosen again.
    TSaveDialog &SaveDialog() override;

    // The guest overview, filling the card area behind the cards.
    TGaesteUebersicht *uebersicht() const { return m_uebersicht; }

signals:
    // The first showing has finished (or stopped): the window is ready for input.
    void startupFinished();
    // A card saved guest data: the overview reads it again.
    void datenGeaendert();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

    // Offers the save of every changed card (the card's own question): false
    // when one of them is to stay (its save failed or the question was left).
    bool karten_abschliessen();

private:
    void createActions();
    void createRibbon();
    void createStatusBar();
    void connectCommands();

    void readWindowMemory();
    void firstPlacement();
    // Puts the window's frame at corner once the window manager has framed it.
    void frameTo(QPoint corner, int tries);
    void writeWindowMemory();
    void connectDatabase();
    // The session line: user, level, database; with several servers in
    // DB.ini also the one the session is on now.
    void showSession();
    void closeSplash();
    void closeLater();
    void closeHelpViewer();

    void tile(Qt::Orientation stacking);
    void minimizeAll();
    void arrangeIcons();
    void closeActiveCard();

    QMdiArea *m_mdi = nullptr;
    TGaesteUebersicht *m_uebersicht = nullptr;
    Ribbon *m_ribbon = nullptr;
    QLabel *m_panels[3] = {};
    QString m_session;     // " user level database"
    bool m_hostList = false; // DB.ini names several servers
    std::unique_ptr<db_pipe> m_pipe;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<TSaveDialog> m_saveDialog;
    bool m_shown = false;
    bool m_startupDone = false;
    QObject *m_helpKeys = nullptr;
};

// The main window of the running program (null when none exists).
extern TMain_Form *Main_Form;

// Calls done when the window's first showing has finished or stopped (its
// signal startupFinished), for those outside the window such as the
// start-up's timing marks; not after the window is gone.
void beiStartEnde(TMain_Form &form, std::function<void()> done);
