#pragma once

// The marks the programs of bench_startup print: "mark NAME NS", the time a
// step of the start was reached on CLOCK_MONOTONIC, the clock the benchmark
// started the process by. They are kept and printed together at the end: a
// line written at once would wake the benchmark in the middle of the start
// it measures. The program does the same (see src/main.cpp).

#include <QByteArray>

#include <cstdio>
#include <ctime>

namespace bench {

inline QByteArray &startupMarks()
{
    static QByteArray lines;
    return lines;
}

inline void startupMark(const char *step)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    startupMarks().append("mark ").append(step).append(' ');
    startupMarks().append(QByteArray::number(qint64(now.tv_sec) * 1000000000LL + now.tv_nsec)).append('\n');
}

// Prints the marks kept so far, before the line the benchmark times.
inline void printStartupMarks()
{
    std::fputs(startupMarks().constData(), stdout);
}

} // namespace bench
