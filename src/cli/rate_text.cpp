/*
 * Parses a --limit-rate value into bytes per second, stripping one K or M suffix before reading
 * the digits.
 */
#include "cli/rate_text.h"

#include <limits>

std::optional<std::int64_t> parseRate(std::string_view text) {
    std::int64_t unit = 1;
    if (text.ends_with('K') || text.ends_with('k'))
        unit = 1024;
    else if (text.ends_with('M') || text.ends_with('m'))
        unit = 1024 * 1024;
    if (unit > 1)
        text.remove_suffix(1);
    // At most 18 digits keeps number * 10 + digit within 64 bits, and the check below keeps the
    // unit multiplication from overflowing. "K" alone leaves nothing and is refused.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number == 0 || number > std::numeric_limits<std::int64_t>::max() / unit)
        return std::nullopt;
    return number * unit;
}
