/*
 * Holds one task's partial file, builds the Range requests its connections send, and judges the
 * first reply. The constructor clips and joins the ranges and picks the mode. firstAsk, rangeAsk,
 * judge, partial and nothingMissing dereference partial_, so they need a partial file to have been
 * given.
 */
#include "download/resume/resume_state.h"

#include "download/http/validators.h"

#include <algorithm>

namespace engine {

namespace {

std::string validatorOf(const PartialFile& partial) {
    return http::ifRangeValidator(partial.entityTag, partial.lastModified);
}

} // namespace

ResumeState::ResumeState(std::optional<PartialFile> partial) : partial_(std::move(partial)) {
    if (partial_) {
        // Whatever the caller read, the ranges are used sorted and within the file.
        for (ByteRange& range : partial_->present)
            range.end = std::min(range.end, partial_->totalSize);
        partial_->present = joinedRanges(std::move(partial_->present));
    }
    if (partial_ && partial_->totalSize > 0) {
        // Without a validator that proves the server's file unchanged, the bytes present
        // could be of another version: the file is written anew.
        validator_ = validatorOf(*partial_);
        mode_ = validator_.empty() ? Mode::restarting : Mode::continuing;
    }
}

bool ResumeState::nothingMissing() const {
    return missingRanges(partial_->present, partial_->totalSize).empty();
}

http::RangeAsk ResumeState::firstAsk() const {
    std::vector<ByteRange> missing = missingRanges(partial_->present, partial_->totalSize);
    if (missing.empty()) {
        // With nothing missing and a totalSize of 300, the request is for byte 299 alone. That
        // still draws a reply that judge can compare.
        std::int64_t last = partial_->totalSize - 1;
        return {last, last, validator_};
    }
    // A missing [100, 300) becomes position 100 and last 299, because the ask's last byte is
    // inclusive.
    return {missing.front().first, missing.front().end - 1, validator_};
}

http::RangeAsk ResumeState::rangeAsk(std::int64_t position) const {
    http::RangeAsk ask{position, std::nullopt, validator_};
    for (const ByteRange& range : partial_->present) {
        // This relies on present being sorted. With [0, 100) and [200, 300), position 120 asks up
        // to 199, while position 250 finds no later range and leaves last unset.
        if (range.first > position) {
            ask.last = range.first - 1;
            break;
        }
    }
    return ask;
}

ResumeState::Verdict ResumeState::judge(const http::HttpSession& session) const {
    const bool sameVersion = session.totalSize == partial_->totalSize &&
                             http::sameFileValidators(partial_->entityTag, partial_->lastModified,
                                                      session.entityTag, session.lastModified);
    switch (session.rangeAnswer) {
    case http::FirstRangeAnswer::whole:
        return sameVersion ? Verdict::rangesIgnored : Verdict::wholeFile;
    case http::FirstRangeAnswer::partial:
        break;
    case http::FirstRangeAnswer::notAsked:
    case http::FirstRangeAnswer::refused:
        return Verdict::askAgain;
    }
    // A partial reply counts only when it starts where firstAsk asked and the size and validators
    // match.
    const bool same = session.firstRange.first == firstAsk().position && sameVersion;
    return same ? Verdict::sameFile : Verdict::askAgain;
}

} // namespace engine
