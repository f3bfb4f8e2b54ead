#pragma once

// How the seating program finds its event: "Name#DB" from the main
// program's command, else the user picks one of the database's events.

#include <QStringList>

#include <functional>

namespace person {

// Asks the user for one of the events; empty when cancelled. Tests answer
// in place of the dialog.
using FestWahl = std::function<QString(const QStringList &feste)>;
void setFestWahl(FestWahl wahl);

// The event named by the program's arguments (without the program's name),
// or the one the user picks from feste; empty when the user cancelled.
QString festFuerStart(const QStringList &argumente, const QStringList &feste);

} // namespace person
