#pragma once
// How soon a download ends, at the pace its bytes have arrived since it was first seen.

#include <chrono>
#include <cstdint>

namespace engine {

class ArrivalPace {
public:
    using Clock = std::chrono::steady_clock;

    ArrivalPace() = default;
    ArrivalPace(std::int64_t bytesPresent, Clock::time_point at)
        : startBytes_(bytesPresent), startedAt_(at) {}

    // Whether the bytes still missing of total arrive within span, at the average pace
    // from the first sighting to now. Nothing arrived yet is no pace, and an unknown total
    // (0) no end: false.
    [[nodiscard]] bool endsWithin(std::int64_t bytesPresent, std::int64_t total,
                                  Clock::time_point now, Clock::duration span) const {
        const std::int64_t arrived = bytesPresent - startBytes_;
        const Clock::duration elapsed = now - startedAt_;
        if (total <= 0 || arrived <= 0 || elapsed <= Clock::duration::zero())
            return false;
        const std::int64_t missing = total - bytesPresent;
        // missing / (arrived / elapsed) <= span, without the division's rounding
        return static_cast<double>(missing) * static_cast<double>(elapsed.count()) <=
               static_cast<double>(arrived) * static_cast<double>(span.count());
    }

private:
    std::int64_t startBytes_ = 0;
    Clock::time_point startedAt_{};
};

} // namespace engine
