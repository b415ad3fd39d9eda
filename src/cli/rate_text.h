#pragma once
// A rate as the user writes it: --limit-rate 512K.

#include <cstdint>
#include <optional>
#include <string_view>

// Bytes per second from digits with an optional suffix K or M (either case, 1024-based):
// "800" is 800, "512K" 524288, "8M" 8388608. None for anything else, for 0, and for rates
// beyond a 64-bit count.
[[nodiscard]] std::optional<std::int64_t> parseRate(std::string_view text);
