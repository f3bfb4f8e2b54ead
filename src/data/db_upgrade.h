#pragma once

// The one way an existing database is brought to the layout this program
// builds: steps from one "ver_db" version to the next, each run once, in
// order, with the version row raised after its statements. Later layout
// changes add a step to the list in db_upgrade.cpp and raise the current
// version; nothing else changes.

#include <QString>
#include <QStringList>

namespace db_upgrade {

// The layout version a database created now has.
QString aktuelle_version();

// The version of the database the connection is on ("ver_db"), empty when
// it has none. Throws DbError.
QString db_version();

// The versions the database would pass through, oldest first, ending with
// aktuelle_version(); empty when nothing is to do (also for a version this
// program does not know, newer or foreign: nothing is touched then).
QStringList schritte_ab(const QString &version);

struct Ergebnis
{
    bool ok = true;
    QString von, nach; // versions before and after; equal when nothing ran
    QString fehler;    // the server's text when a step failed
    // What the steps changed in the rows for their new keys, in German,
    // one sentence each (also when a later step failed).
    QStringList hinweise;
};

// Runs every step due on the connection of dm_main. A failed step stops the
// run; its version row stays at the last completed step, and since each
// step's statements may run again, the next run starts that step anew.
Ergebnis ausfuehren();

// After a login: at the level "ERWEITERT" and with steps due, asks whether
// to adapt the database now and, on Yes, runs them and says how it went.
// At other levels nothing is asked (the program reads the older layout).
// Returns true when the database is at the current version afterwards.
bool beim_anmelden(const QString &rolle);

} // namespace db_upgrade
