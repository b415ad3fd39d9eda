#pragma once
// Starting a thread without letting a refusal escape as an exception.

#include <functional>
#include <optional>
#include <thread>

namespace platform {

// The started thread, or nothing when the system cannot start one.
std::optional<std::thread> startThread(std::function<void()> body);

} // namespace platform
