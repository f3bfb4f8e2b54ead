#pragma once

#include <QString>

class CommandHost;

// The hand-over of one event's invited guests to the seating program.
namespace person_befehl {

// The selection dialog of the hand-over.
inline constexpr int help_context = 115;
// The seating program's window title and its file name (".exe" on Windows).
QString title();
QString program();

// The chosen event's invited guests into table gast, then the seating program
// with the argument event name + "#DB", unless its window is open already.
void act_personExecute(CommandHost &host);
// Starts program (found beside this program or on PATH) with argument; when
// it is missing or does not start, a box says so. True when it runs.
bool startPerson(const QString &program, const QString &argument);

} // namespace person_befehl
