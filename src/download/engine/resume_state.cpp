/*
 * Holds what is known of a partial file and turns it into range requests and a verdict on the
 * first reply. The constructor cleans the recorded ranges and chooses the validator; firstAsk,
 * rangeAsk and judge read them and assume a partial file was given.
 */
#include "download/engine/resume_state.h"

#include <algorithm>

namespace engine {

namespace {

// A weak ETag may not be sent in If-Range; the date then serves.
std::string validatorOf(const PartialFile& partial) {
    if (!partial.entityTag.empty() && !partial.entityTag.starts_with("W/"))
        return partial.entityTag;
    return partial.lastModified;
}

// A validator that both sides give must agree; one side without it proves nothing.
bool agrees(const std::string& recorded, const std::string& replied) {
    return recorded.empty() || replied.empty() || recorded == replied;
}

} // namespace

// Only a partial file with a known size above 0 switches to continuing; otherwise the mode keeps
// its default.
ResumeState::ResumeState(std::optional<PartialFile> partial) : partial_(std::move(partial)) {
    if (partial_) {
        // Whatever the caller read, the ranges are used sorted and within the file.
        for (ByteRange& range : partial_->present)
            range.end = std::min(range.end, partial_->totalSize);
        partial_->present = joinedRanges(std::move(partial_->present));
    }
    if (partial_ && partial_->totalSize > 0) {
        mode_ = Mode::continuing;
        validator_ = validatorOf(*partial_);
    }
}

bool ResumeState::nothingMissing() const {
    return missingRanges(partial_->present, partial_->totalSize).empty();
}

http::RangeAsk ResumeState::firstAsk() const {
    std::vector<ByteRange> missing = missingRanges(partial_->present, partial_->totalSize);
    if (missing.empty()) {
        std::int64_t last = partial_->totalSize - 1;
        // With nothing missing it still asks for the last byte, so the reply's range and total
        // size can be checked in judge.
        return {last, last, validator_};
    }
    // Example: size 100, present [0,40): asks bytes 40..99.
    return {missing.front().first, missing.front().end - 1, validator_};
}

http::RangeAsk ResumeState::rangeAsk(std::int64_t position) const {
    http::RangeAsk ask{position, std::nullopt, validator_};
    for (const ByteRange& range : partial_->present) {
        // The ranges are sorted, so the first one past position is the nearest; example: present
        // [50,60), position 30 asks 30..49. With none past it the ask stays open-ended.
        if (range.first > position) {
            ask.last = range.first - 1;
            break;
        }
    }
    return ask;
}

ResumeState::Verdict ResumeState::judge(const http::HttpSession& session) const {
    switch (session.rangeAnswer) {
    case http::FirstRangeAnswer::whole:
        return Verdict::wholeFile;
    case http::FirstRangeAnswer::partial:
        break;
    case http::FirstRangeAnswer::notAsked:
    case http::FirstRangeAnswer::refused:
        return Verdict::askAgain;
    }
    // The reply must start where firstAsk asked, give the same total size, and not contradict
    // either recorded validator.
    bool same = session.firstRange.first == firstAsk().position &&
                session.totalSize == partial_->totalSize &&
                agrees(partial_->entityTag, session.entityTag) &&
                agrees(partial_->lastModified, session.lastModified);
    return same ? Verdict::sameFile : Verdict::askAgain;
}

} // namespace engine
