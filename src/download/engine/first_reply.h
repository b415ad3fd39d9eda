#pragma once
// The first connection's other job: setting the task up from the first reply. It takes the
// size, judges whether a partial file goes on or starts anew, builds the segment table,
// finds the name and checks it against an existing file, opens the output file, and names
// the entry the connection's transfer begins with.

#include "download/failure.h"
#include "download/http/request.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace http {
class ExchangeObserver;
}

namespace engine {

class ConnectionContext;

// What the first reply leaves its connection to do.
struct FirstReplyOutcome {
    enum class Next { transfer, finished, failed };
    Next next = Next::failed;
    // The entry the connection holds: the one it reads on transfer, and the one it gives
    // back when it ends.
    std::optional<std::size_t> entry;
    // A failure to end on that is not logged as one (the user gave up on the name).
    Failure quietEnd{};
};

class FirstReply {
public:
    // connection: the first connection's log, failures and stop; askAgain sends the first
    // request again without a range (when the partial file's validators were not asked with
    // it, or when the first part asked for did not tell the file's size).
    FirstReply(ConnectionContext& task, std::int32_t handle, http::ExchangeObserver& connection,
               std::function<bool()> askAgain);

    // Before the first request: false when the address's protocol is not one it speaks.
    bool beforeRequest();
    // What the first request of a new download asks for over lasting connections: the first
    // part alone, so that the server sends nothing the first connection does not read. None
    // otherwise (the whole file; a partial file that goes on asks for what it misses).
    std::optional<http::RangeAsk> firstPartAsk() const;
    // Once the first request has its reply; bodyInHand: the whole file came with it.
    FirstReplyOutcome settle(bool bodyInHand);

private:
    enum class ResumeStep { continuePartial, startAnew, failed };
    ResumeStep judgeResumeReply();
    FirstReplyOutcome continuePartial();
    bool settleFirstPart();
    bool acceptFirstReply();
    void endFirstEntryWithReply();
    bool prepareOutputFile();
    enum class FileOpen { opened, nameTaken, failed };
    FileOpen openOutputFile();
    bool opened(FileOpen open); // says why a file could not be opened
    bool sameNameCheck();
    FirstReplyOutcome ended(FirstReplyOutcome::Next next);

    ConnectionContext& task_;
    std::int32_t handle_;
    http::ExchangeObserver& connection_;
    std::function<bool()> askAgain_;
    std::optional<std::size_t> entry_;
    Failure quietEnd_{};
    bool nameWasFree_ = false; // the last same-name check found no file at the chosen name
    bool bodyInHand_ = false;
};

} // namespace engine
