#pragma once
// The local calendar time, as the engine's log lines show it.

namespace platform {

struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalTime localTimeNow();

} // namespace platform
