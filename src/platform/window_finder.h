#pragma once

#include <QString>
#include <QStringList>

// Other programs' windows and starting programs, for the hand-over to the
// seating program.
namespace platform {

// True when a top-level window with exactly this title exists.
// What it can see depends on the session:
//  - X11 (Qt's "xcb" platform): every client window of the display, from
//    the window manager's _NET_CLIENT_LIST with their _NET_WM_NAME (WM_NAME
//    when that is missing); without a window manager that keeps the list, the
//    root window's mapped children. Other programs' windows are found.
//  - any other platform (Wayland, offscreen, ...): only this program's own
//    visible top-level windows; another program's window is never found.
bool topLevelWindowExists(const QString &title);

// The program file name next to this program's executable when it is there,
// else name as found on PATH; empty when neither has it.
QString findProgram(const QString &name);

// Starts program with arguments, detached, in no working directory of its
// own. A failure is not the user's business: it goes to standard error, and
// false is returned.
bool startDetached(const QString &program, const QStringList &arguments);

// The programs startDetached has started since the counter was made: a test
// that expects no start can say so at once, without waiting for a process
// that may be slow to show itself.
class StartCounter
{
public:
    StartCounter();
    int count() const;

private:
    int m_before;
};

} // namespace platform
