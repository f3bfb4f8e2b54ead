#pragma once

// The marks the programs of bench_startup print: "mark NAME NS", the time a
// step of the start was reached on CLOCK_MONOTONIC, the clock the benchmark
// started the process by. The program prints the same (see src/main.cpp).

#include <cstdio>
#include <ctime>

namespace bench {

inline void startupMark(const char *step)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("mark %s %lld\n", step, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

} // namespace bench
