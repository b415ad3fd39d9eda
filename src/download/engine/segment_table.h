#pragma once
// The division of a file among connections: entries that tile the file from 0 to its size,
// each with the bytes already written and the connection working on it. Connections and
// the task thread use it at the same time; every operation takes the table's lock.

#include "download/engine/byte_ranges.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

struct Segment {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t done = 0; // bytes from start on already written
    bool busy = false;     // a connection works on it
    std::int32_t connection = 0;
    bool streaming = false; // its connection is reading the data of this range
    bool handedOut = false; // a connection has had it

    std::int64_t position() const { return start + done; }
    std::int64_t end() const { return start + length; }
    std::int64_t missing() const { return length - done; }
    bool complete() const { return done == length; }
};

class SegmentTable {
public:
    // count entries of size / count bytes, the last one longer by the remainder.
    void build(std::int64_t size, int count);

    // For a partial file: one complete entry for each range of present (sorted, disjoint,
    // within size) and one empty entry for each gap between them, in file order.
    void buildResumed(std::int64_t size, const std::vector<ByteRange>& present);

    // The entry that begins at position, if any.
    std::optional<std::size_t> entryStartingAt(std::int64_t position) const;

    // The bytes written so far, as sorted, joined ranges: a view taken under the lock.
    std::vector<ByteRange> writtenRanges() const;

    // Gives entry index to connection, which is already reading its data.
    void assign(std::size_t index, std::int32_t connection);

    // Takes the first entry neither busy nor complete for connection; with leaveUnassigned,
    // only among entries that have been handed out before (the others are left to the
    // connections about to start).
    std::optional<std::size_t> takeUnfinished(std::int32_t connection,
                                              bool leaveUnassigned = false);

    // Splits the entry missing the most bytes (the first on a tie): a new busy entry takes
    // the second half of what it misses, the old one keeps its connection. Nothing when it
    // misses fewer than minimumMissing bytes.
    std::optional<std::size_t> splitLargest(std::int32_t connection, std::int64_t minimumMissing);

    // Ends entry index at end, when end lies within what it misses: the rest becomes a new
    // entry that no connection holds, free for any (one that was handed out before, being
    // part of one that was). Returns the new entry's index.
    std::optional<std::size_t> endAt(std::size_t index, std::int64_t end);

    // For a connection whose data goes on past the end of its complete entry: the entry that
    // begins there is taken when nothing of it is written and no connection holds it. It is
    // pending while a connection holds it that does not read its data yet, and while one that
    // has never been handed out may still be given to a connection about to start.
    enum class Following { taken, pending, none };
    Following takeFollowing(std::size_t index, std::int32_t connection, bool startsOutstanding,
                            std::size_t& taken);

    // Marks that the entry's connection now reads its data.
    void beginStreaming(std::size_t index);
    void endStreaming(std::size_t index);

    // Counts written bytes, at most as many as the entry misses; returns how many counted.
    // An entry split while its connection received may have become shorter than what the
    // connection wrote: the bytes beyond its end belong to the entry that follows.
    std::int64_t addDone(std::size_t index, std::int64_t bytes);

    // Waits at most limit for an entry to change hands or to begin or end streaming; also
    // ended at once by notifyChange.
    void waitForChange(std::chrono::milliseconds limit);
    void notifyChange();
    // How many changes have woken the waiters so far; a look that changed nothing is none.
    std::uint64_t changeCount() const;

    // Frees the entry when it still belongs to connection.
    void release(std::size_t index, std::int32_t connection);

    Segment at(std::size_t index) const;
    std::vector<Segment> entries() const;
    std::int64_t doneTotal() const;
    bool allComplete() const; // false for a table not yet built

private:
    class ChangeGuard;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t changes_ = 0;
    std::vector<Segment> entries_;
};

} // namespace engine
