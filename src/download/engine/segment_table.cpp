/*
 * Keeps the task's byte segments under one lock and lets connections claim, split, cut and run on
 * from entries, counting each entry's done bytes. Claims, releases and cuts go through
 * ChangeGuard, which raises a change count and wakes threads in waitForChange; looks that find
 * nothing, and addDone, leave the count alone so waiters sleep on. busy and connection say who
 * holds an entry, handedOut whether it was ever given out, and release clears them only for the
 * holder.
 */
#include "download/engine/segment_table.h"

#include <algorithm>

namespace engine {

// Holds the table's lock for a change and wakes those waiting for one when it ends. A look
// that changed nothing says so: waking the waiters for it would make each waiter's look wake
// the others in turn, for ever.
class SegmentTable::ChangeGuard {
public:
    explicit ChangeGuard(SegmentTable& table) : table_(table), guard_(table.lock_) {}
    // The lock is released before waking, so woken waiters do not stall on a mutex still held.
    ~ChangeGuard() {
        if (!changed_)
            return;
        ++table_.changes_;
        guard_.unlock();
        table_.changed_.notify_all();
    }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;

    void nothingChanged() { changed_ = false; }

private:
    SegmentTable& table_;
    std::unique_lock<std::mutex> guard_;
    bool changed_ = true;
};

// count must be positive. Example: size 10, count 3: share 3, starts 0, 3, 6, the last taking the
// remainder for length 4. This path counts no change.
void SegmentTable::build(std::int64_t size, int count) {
    std::lock_guard guard(lock_);
    entries_.assign(static_cast<std::size_t>(count), Segment{});
    std::int64_t share = size / count;
    for (int i = 0; i < count; ++i) {
        entries_[i].start = i * share;
        entries_[i].length = share;
    }
    entries_.back().length += size % count;
}

// Example: size 100, present [0,30) and [50,60): entries [0,30) done, [30,50) new, [50,60) done,
// [60,100) new, sorted by start. Present ranges are marked handed out and fully done, so they are
// never claimed.
void SegmentTable::buildResumed(std::int64_t size, const std::vector<ByteRange>& present) {
    std::vector<Segment> entries;
    for (const ByteRange& range : present) {
        Segment entry;
        entry.start = range.first;
        entry.length = range.end - range.first;
        entry.done = entry.length;
        entry.handedOut = true;
        entries.push_back(entry);
    }
    for (const ByteRange& gap : missingRanges(present, size)) {
        Segment entry;
        entry.start = gap.first;
        entry.length = gap.end - gap.first;
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Segment& a, const Segment& b) { return a.start < b.start; });
    ChangeGuard guard(*this);
    entries_ = std::move(entries);
}

std::optional<std::size_t> SegmentTable::entryStartingAt(std::int64_t position) const {
    std::lock_guard guard(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].start == position && entries_[i].length > 0)
            return i;
    return std::nullopt;
}

std::vector<ByteRange> SegmentTable::writtenRanges() const {
    std::vector<ByteRange> ranges;
    {
        std::lock_guard guard(lock_);
        ranges.reserve(entries_.size());
        // Each entry counts only its done prefix; joining merges neighbours into whole ranges.
        for (const Segment& entry : entries_)
            ranges.push_back({entry.start, entry.start + entry.done});
    }
    return joinedRanges(std::move(ranges));
}

void SegmentTable::assign(std::size_t index, std::int32_t connection) {
    ChangeGuard guard(*this);
    Segment& entry = entries_[index];
    entry.busy = true;
    entry.connection = connection;
    entry.streaming = true;
    entry.handedOut = true;
}

std::optional<std::size_t> SegmentTable::takeUnfinished(std::int32_t connection,
                                                        bool leaveUnassigned) {
    ChangeGuard guard(*this);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Segment& entry = entries_[i];
        // Takes the first entry in table order that is free and unfinished; leaveUnassigned skips
        // entries never handed out. The taker is not marked streaming.
        if (entry.busy || entry.complete() || (leaveUnassigned && !entry.handedOut))
            continue;
        entry.busy = true;
        entry.connection = connection;
        entry.streaming = false;
        entry.handedOut = true;
        return i;
    }
    guard.nothingChanged();
    return std::nullopt;
}

std::optional<std::size_t> SegmentTable::splitLargest(std::int32_t connection,
                                                      std::int64_t minimumMissing) {
    ChangeGuard guard(*this);
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!largest || entries_[i].missing() > entries_[*largest].missing())
            largest = i;
    if (!largest || entries_[*largest].missing() < minimumMissing) {
        guard.nothingChanged();
        return std::nullopt;
    }
    Segment& old = entries_[*largest];
    Segment half;
    // Example: 60 bytes missing: the new entry takes the last 30 and the old entry's length
    // shrinks by 30. An odd count leaves the extra byte with the old entry.
    half.length = old.missing() / 2;
    half.start = old.end() - half.length;
    half.busy = true;
    half.connection = connection;
    half.handedOut = true;
    old.length -= half.length;
    entries_.push_back(half);
    return entries_.size() - 1;
}

std::optional<std::size_t> SegmentTable::endAt(std::size_t index, std::int64_t end) {
    ChangeGuard guard(*this);
    Segment& old = entries_[index];
    // The cut must fall strictly inside, beyond position() and before end(); otherwise nothing
    // changes.
    if (end <= old.position() || end >= old.end()) {
        guard.nothingChanged();
        return std::nullopt;
    }
    Segment rest;
    rest.start = end;
    rest.length = old.end() - end;
    // The cut-off rest is free but counts as handed out, so takeUnfinished finds it even with
    // leaveUnassigned.
    rest.handedOut = true;
    old.length = end - old.start;
    entries_.push_back(rest);
    return entries_.size() - 1;
}

SegmentTable::Following SegmentTable::takeFollowing(std::size_t index, std::int32_t connection,
                                                    bool startsOutstanding, std::size_t& taken) {
    ChangeGuard guard(*this);
    std::int64_t end = entries_[index].end();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Segment& next = entries_[i];
        if (next.start != end || next.length == 0)
            continue;
        // A successor with done bytes, or one another holder is streaming, cannot be run into:
        // none.
        if (next.done != 0 || (next.busy && next.streaming)) {
            guard.nothingChanged();
            return Following::none;
        }
        // A successor held but not streaming, or never handed out while startsOutstanding, may
        // still come free: pending. taken is set only on taken.
        if (next.busy || (!next.handedOut && startsOutstanding)) {
            guard.nothingChanged();
            return Following::pending;
        }
        next.busy = true;
        next.connection = connection;
        next.streaming = true;
        next.handedOut = true;
        taken = i;
        return Following::taken;
    }
    guard.nothingChanged();
    return Following::none;
}

void SegmentTable::beginStreaming(std::size_t index) {
    ChangeGuard guard(*this);
    entries_[index].streaming = true;
}

void SegmentTable::endStreaming(std::size_t index) {
    ChangeGuard guard(*this);
    entries_[index].streaming = false;
}

std::int64_t SegmentTable::addDone(std::size_t index, std::int64_t bytes) {
    std::lock_guard guard(lock_);
    Segment& entry = entries_[index];
    // Bytes beyond what the entry misses, and negative counts, are dropped; the caller gets what
    // was counted. No change is signalled, so waiters are not woken per write.
    std::int64_t counted = std::clamp<std::int64_t>(bytes, 0, entry.missing());
    entry.done += counted;
    return counted;
}

void SegmentTable::release(std::size_t index, std::int32_t connection) {
    ChangeGuard guard(*this);
    Segment& entry = entries_[index];
    // A release by a connection that no longer holds the entry changes nothing; done bytes are
    // kept either way.
    if (entry.connection != connection) {
        guard.nothingChanged();
        return;
    }
    entry.busy = false;
    entry.connection = 0;
    entry.streaming = false;
}

void SegmentTable::waitForChange(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    std::uint64_t seen = changes_;
    // Comparing with the count seen under the lock catches a change made before the wait began and
    // ignores spurious wakeups.
    changed_.wait_for(guard, limit, [&] { return changes_ != seen; });
}

void SegmentTable::notifyChange() {
    // The guard's default marks a change, so this only bumps the count and wakes waiters.
    ChangeGuard guard(*this);
}

std::uint64_t SegmentTable::changeCount() const {
    std::lock_guard guard(lock_);
    return changes_;
}

Segment SegmentTable::at(std::size_t index) const {
    std::lock_guard guard(lock_);
    return entries_[index];
}

std::vector<Segment> SegmentTable::entries() const {
    std::lock_guard guard(lock_);
    return entries_;
}

std::int64_t SegmentTable::doneTotal() const {
    std::lock_guard guard(lock_);
    std::int64_t total = 0;
    for (const Segment& entry : entries_)
        total += entry.done;
    return total;
}

bool SegmentTable::allComplete() const {
    std::lock_guard guard(lock_);
    // An empty table is not complete, so a table not yet built never reads as finished.
    if (entries_.empty())
        return false;
    for (const Segment& entry : entries_)
        if (!entry.complete())
            return false;
    return true;
}

} // namespace engine
