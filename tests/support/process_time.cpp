/*
 * Sums the user and kernel CPU time of the whole process as microseconds, from GetProcessTimes on
 * Windows and getrusage elsewhere; a failed Windows call gives zero.
 */
#include "support/process_time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace testsupport {

std::chrono::microseconds processCpuTime() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return {};
    auto ticks = [](const FILETIME& time) { // 100 ns each
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // Dividing the summed 100 ns ticks by 10 gives microseconds, so 25 ticks become 2 µs.
    return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micro = [](const timeval& time) {
        return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
    };
    return std::chrono::microseconds(micro(usage.ru_utime) + micro(usage.ru_stime));
#endif
}

} // namespace testsupport
