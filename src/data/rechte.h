#pragma once

#include <QString>
#include <QStringList>

// The three rights levels and what each allows. Every check compares the
// whole text exactly: any other text (a typing error, an empty text) counts
// as read-only, because only the two writing levels are tested for.
namespace rechte {

inline const QString lesen = QStringLiteral("LESEN");
inline const QString schreiben = QStringLiteral("SCHREIBEN");
inline const QString erweitert = QStringLiteral("ERWEITERT");

// Main-window actions that a level disables; nothing here enables an action.
QStringList disabledActions(const QString &level);

// Actions the main window's design disables for every level.
QStringList alwaysDisabledActions();

// Whether a record card at this level may change anything.
bool canWrite(const QString &level);

} // namespace rechte
