/*
 * Works on byte ranges as half-open pairs [first, end). joinedRanges turns any list into the
 * sorted, disjoint form that coveredBytes and missingRanges expect.
 */
#include "download/engine/byte_ranges.h"

#include <algorithm>

namespace engine {

std::vector<ByteRange> joinedRanges(std::vector<ByteRange> ranges) {
    // Empty and reversed ranges are dropped first, so none can stretch a joined range backwards.
    std::erase_if(ranges, [](const ByteRange& range) { return range.end <= range.first; });
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        // Touching ranges join as well as overlapping ones: {0,4} and {4,6} become {0,6}.
        if (!joined.empty() && range.first <= joined.back().end)
            joined.back().end = std::max(joined.back().end, range.end);
        else
            joined.push_back(range);
    }
    return joined;
}

std::int64_t coveredBytes(const std::vector<ByteRange>& ranges) {
    std::int64_t total = 0;
    for (const ByteRange& range : ranges)
        total += range.end - range.first;
    return total;
}

std::vector<ByteRange> missingRanges(const std::vector<ByteRange>& ranges, std::int64_t size) {
    std::vector<ByteRange> missing;
    std::int64_t position = 0;
    // Example: ranges {2,4},{6,8} with size 10 give {0,2}, then {4,6}, then the tail {8,10} below.
    for (const ByteRange& range : ranges) {
        if (range.first > position)
            missing.push_back({position, std::min(range.first, size)});
        position = std::max(position, range.end);
    }
    if (position < size)
        missing.push_back({position, size});
    return missing;
}

} // namespace engine
