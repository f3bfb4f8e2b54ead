#pragma once

#include <QString>

// A hint is a short text, a vertical bar and a long text: the short part is
// the tooltip, the long part goes to the main window's status line. A hint
// without a bar serves as both.
namespace hint {

inline QString shortPart(const QString &hint)
{
    return hint.section(QLatin1Char('|'), 0, 0);
}

inline QString longPart(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

} // namespace hint
