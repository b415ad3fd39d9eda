/*
 * Starts body on a new thread, returning nothing instead of throwing when std::thread reports
 * system_error.
 */
#include "platform/thread.h"

#include <system_error>

namespace platform {

std::optional<std::thread> startThread(std::function<void()> body) {
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace platform
