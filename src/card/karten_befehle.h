#pragma once

#include <QString>

class CommandHost;
class Tf_child_form;

// The commands that open record cards in a host's card area.
namespace karten_befehle {

// A new, empty card "Leere Karteikarte " + the card count.
void act_neuExecute(CommandHost &host);
// A new card of the stored guest nummer with caption, shown; also when the
// guest is open in another card already.
Tf_child_form *open_karte(CommandHost &host, int nummer, const QString &caption);
// The name tree; the picked guest's card opens.
void act_oeffnenExecute(CommandHost &host);
// Offers the save of every changed card (the card's own question): false
// when one of them is to stay (its save failed or the question was left).
bool karten_abschliessen(CommandHost &host);

} // namespace karten_befehle
