#pragma once
// A task's side of continuing a partial file: what its requests ask for, and whether the
// first reply shows the server's file to be the one the partial file was taken from. The
// first connection decides before any other connection starts; afterwards it only reads.

#include "download/resume/resume_plan.h"
#include "download/http/exchange.h"
#include "download/http/session.h"

#include <optional>
#include <string>

namespace engine {

class ResumeState {
public:
    // A partial file of size 0 has nothing to continue: the task is a new download. One
    // whose validators cannot prove sameness is restarted at once.
    explicit ResumeState(std::optional<PartialFile> partial);

    enum class Mode {
        fresh,      // a new download
        continuing, // the partial file goes on, as long as the server's file is the same
        restarting, // the server's file changed, or nothing shows it unchanged: the
                    // partial file is written anew from 0
    };
    Mode mode() const { return mode_; }
    bool continuing() const { return mode_ == Mode::continuing; }

    // The first request asks for the first missing range (the last byte when none is
    // missing), on condition that the file is unchanged.
    http::RangeAsk firstAsk() const;

    // A range request from position: up to the next byte already present, on the same
    // condition.
    http::RangeAsk rangeAsk(std::int64_t position) const;

    enum class Verdict {
        sameFile,  // the reply is the part asked for, of the same file
        wholeFile, // the reply carries the whole (changed) file: a new download from it
        // The reply carries the whole file, of the same size and validators: the server
        // does not continue a download. A new download from it.
        rangesIgnored,
        askAgain, // the reply is of no use: a new download needs a plain first request
    };
    Verdict judge(const http::HttpSession& session) const;

    // The server's file changed, or the server cannot continue: the partial file is
    // written anew from its first byte.
    void restart(bool rangesIgnored = false) {
        mode_ = Mode::restarting;
        rangesIgnored_ = rangesIgnored;
    }
    // After restart: whether the cause was a server that does not continue downloads.
    bool rangesIgnored() const { return rangesIgnored_; }

    // The partial file given; only when there was one.
    const PartialFile& partial() const { return *partial_; }
    bool nothingMissing() const;

private:
    std::optional<PartialFile> partial_;
    Mode mode_ = Mode::fresh;
    bool rangesIgnored_ = false;
    std::string validator_; // for If-Range: a strong ETag, else Last-Modified, else none
};

} // namespace engine
