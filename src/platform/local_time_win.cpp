/*
 * Reads the Windows local clock once and copies its fields into LocalTime.
 */
#include "platform/local_time.h"

#include <windows.h>

namespace platform {

LocalTime localTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

} // namespace platform
