#pragma once
// Byte ranges of a file: the partial file's present bytes, the segment table's written ones.

#include <cstdint>
#include <vector>

namespace engine {

// Bytes [first, end) of a file.
struct ByteRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Sorted ranges, the empty ones left out, with neighbours and overlaps joined.
[[nodiscard]] std::vector<ByteRange> joinedRanges(std::vector<ByteRange> ranges);

// Bytes the ranges cover; they must be disjoint.
[[nodiscard]] std::int64_t coveredBytes(const std::vector<ByteRange>& ranges);

// The ranges of [0, size) that ranges (sorted, disjoint) leave out.
[[nodiscard]] std::vector<ByteRange> missingRanges(const std::vector<ByteRange>& ranges,
                                                   std::int64_t size);

} // namespace engine
