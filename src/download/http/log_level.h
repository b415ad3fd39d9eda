#pragma once
// How much a log line of a download matters; the window writes the number with each line.

namespace http {

enum class LogLevel : int {
    progress = 0,
    sent = 1,
    received = 2,
    error = 3,
};

} // namespace http
