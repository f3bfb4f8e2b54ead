#pragma once

#include <QString>

#include <functional>

class QAction;
class QMdiArea;
class QWidget;
class Ribbon;
class TSaveDialog;
class Tf_child_form;
class db_pipe;

// What a command group, the record card and the help need of the window that
// carries them, and no more: the main window is one such host, a test's small
// window another. Holding only this keeps the groups from reaching into the
// main window (and the main window from depending on every group through them).
class CommandHost
{
public:
    virtual ~CommandHost() = default;

    // The window that owns the commands' actions and is the parent of their dialogs.
    virtual QWidget *dialogParent() = 0;

    // The action named name (nullptr when there is none).
    virtual QAction *action(const QString &name) const = 0;
    // Makes handler the command of the action named actionName; an error the
    // handler lets escape goes to AppException.
    virtual void setCommand(const QString &actionName, std::function<void()> handler) = 0;
    // The command bar a group adds its own commands to (nullptr: there is none).
    virtual Ribbon *ribbon() const = 0;

    // The session: user, password and rights level as logged in, and the
    // window's data access (nullptr before the first showing).
    virtual QString sessionUser() const = 0;
    virtual QString sessionPassword() const = 0;
    // After the user changed the password, so that later logins use the new one.
    virtual void setSessionPassword(const QString &password) = 0;
    virtual QString sessionLevel() const = 0;
    virtual db_pipe *pipe() const = 0;

    // The area the record cards live in.
    virtual QMdiArea *mdiArea() const = 0;
    // The one save dialog of the exports, kept so that the file type chosen
    // last is chosen again.
    virtual TSaveDialog &SaveDialog() = 0;
    // A new card of the stored guest nummer with caption, shown.
    virtual Tf_child_form *open_karte(int nummer, const QString &caption) = 0;

    // The count of cards: a new card takes the number returned and raises the
    // count, a closed one lowers it again.
    virtual int fenster_nr_plus() = 0;
    virtual void fenster_nr_minus() = 0;
    // A card saved guest data: what shows guests beside the cards reads again.
    virtual void karteGespeichert() = 0;
};
