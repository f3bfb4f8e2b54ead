#pragma once

#include <QDate>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace card {

// Every modal dialog of the record card and its commands runs through this,
// so that tests can answer it without a modal loop. Returns the dialog's
// result (QDialog::Accepted or Rejected).
using DialogRunner = std::function<int(QDialog &)>;
// Installs runner (an empty one restores QDialog::exec); returns the previous.
DialogRunner setDialogRunner(DialogRunner runner);
int runDialog(QDialog &dialog);

// A gift date as typed: day.month.year, with or without leading zeros
// ("1.2.2016", "01.02.2016"), blanks around it ignored. Invalid when the text
// is no such date.
QDate geschenkDatum(const QString &text);
// The form in which the gift grid shows dates: "01.02.2016".
QString geschenkDatumText(const QDate &date);

// Makes the shortcuts Ctrl+X (the card's "Abbrechen") and Ctrl+A (the main
// window's "Öffnen") reach their commands while field has the focus: a text
// field would otherwise take them as Cut and Select All. The field keeps
// both in its context menu.
void releaseCommandKeys(QWidget *field);

} // namespace card
