#pragma once

// The bound of a plan computed in a process of its own ("gastwerk-cli
// sitzplan schranke"), so that a stop really stops it: the solver cannot be
// interrupted inside its own loops, a process can be ended at once and
// leaves nothing running behind.

#include "sitzplan/guete.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace sitzplan {

// The task as the process reads it on its standard input, and its answer.
// Guests and wishes by number only: no names leave the program.
QByteArray aufgabeText(const Problem &problem, const Plan &start, double sekunden);
// The most the process reads: a party of many thousand guests takes a few
// megabytes, and a longer input is refused before it fills the memory.
inline constexpr qint64 groessteAufgabe = qint64(64) << 20;
// False with a German text for a task that is damaged or out of range.
bool aufgabeLesen(const QByteArray &text, Problem &problem, Plan &start, double &sekunden, QString *fehler);
QByteArray schrankeText(const Schranke &s);
bool schrankeLesen(const QByteArray &text, Schranke &s);

class SchrankeRechner
{
public:
    SchrankeRechner();
    ~SchrankeRechner(); // ends a process still running
    SchrankeRechner(const SchrankeRechner &) = delete;
    SchrankeRechner &operator=(const SchrankeRechner &) = delete;

    // The command line program beside this one unless set (the tests set
    // the one they built).
    static void setProgramm(const QString &pfad);
    static QString programm();
    static bool vorhanden();

    // Starts the process; fertig is called from the event loop once it has
    // answered (a process that died or answered nothing readable gives a
    // bound not known, marked gescheitert). False when
    // the program cannot be started.
    bool starten(const Problem &problem, const Plan &start, double sekunden,
                 std::function<void(const Schranke &)> fertig);
    // Ends the process at once and waits until it is gone; fertig is not
    // called.
    void abbrechen();
    bool laeuft() const;
    bool rechnet() const; // the process has read its task and solves
    qint64 pid() const;   // 0 when none runs

private:
    std::unique_ptr<QProcess> m_prozess;
    std::function<void(const Schranke &)> m_fertig;
    QByteArray m_ausgabe;
};

} // namespace sitzplan
