#pragma once

// How the seating program finds its event: "Name#DB" from the main
// program's command, else the user picks one of the database's events.

#include <QStringList>

namespace person {

// The event named by the program's arguments (without the program's name),
// or the one the user picks from feste; empty when the user cancelled.
QString festFuerStart(const QStringList &argumente, const QStringList &feste);

} // namespace person
