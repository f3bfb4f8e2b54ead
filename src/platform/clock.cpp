#include "clock.h"

#include <atomic>

namespace gw_clock {

namespace {

// Milliseconds added to the real clock; only tests set them.
std::atomic<qint64> offsetMs{0};
std::atomic<bool> offsetSet{false};

} // namespace

QDateTime now()
{
    const QDateTime real = QDateTime::currentDateTime();
    return offsetSet ? real.addMSecs(offsetMs) : real;
}

QDate today()
{
    return now().date();
}

ScopedNow::ScopedNow(const QDateTime &moment) : m_savedOffset(offsetMs), m_savedSet(offsetSet)
{
    offsetMs = QDateTime::currentDateTime().msecsTo(moment);
    offsetSet = true;
}

ScopedNow::~ScopedNow()
{
    offsetMs = m_savedOffset;
    offsetSet = m_savedSet;
}

} // namespace gw_clock
