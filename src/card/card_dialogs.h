#pragma once

#include <QDate>
#include <QString>

class QComboBox;
class QWidget;

namespace card {

// A gift date as typed: day.month.year, with or without leading zeros
// ("1.2.2016", "01.02.2016"), blanks around it ignored. Invalid when the text
// is no such date.
QDate geschenkDatum(const QString &text);
// The form in which the gift grid shows dates: "01.02.2016".
QString geschenkDatumText(const QDate &date);

// Makes the shortcut Ctrl+X (the card's "Abbrechen") reach its command while
// field has the focus: a text field would otherwise take it as Cut. The
// field keeps Cut in its context menu. Ctrl+A (the main window's "Öffnen")
// is left to the field, where it selects the text.
void releaseCommandKeys(QWidget *field);

// The list of a place drop-down shows each place's postal code beside its
// name ("Bonn (53111)"), so two places of one name can be told apart; the
// closed field keeps showing the name. postalCodes runs parallel to the
// items of box.
void showPostalCodes(QComboBox *box, const QStringList &postalCodes);
// What the open list shows for item row of box.
QString placeListText(const QComboBox *box, int row);

} // namespace card
