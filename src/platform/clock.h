#pragma once

// The program's calendar: every date it prints or reasons about ("today" in a
// report footer, the century of a two-digit year, the day a calendar opens at)
// is read here, so that a test can put the program on any day it needs, such
// as 29 February or the last minute of a year.

#include <QDate>
#include <QDateTime>

namespace gw_clock {

QDateTime now();
QDate today();

// While it lives, now() answers the given moment, advancing with the real
// clock from there, so that code which measures time still sees it pass.
class ScopedNow
{
public:
    explicit ScopedNow(const QDateTime &moment);
    ~ScopedNow();
    ScopedNow(const ScopedNow &) = delete;
    ScopedNow &operator=(const ScopedNow &) = delete;

private:
    qint64 m_savedOffset;
    bool m_savedSet;
};

} // namespace gw_clock
