#pragma once
// One parallel transfer on a thread of its own: it requests its entry of the file, reads
// the data in read cycles into its buffer, writes the buffer into the output file, and
// moves on to further unfinished entries until none is left. The task's first connection
// hands its first reply to FirstReply, which sets the task up, before it transfers.

#include "download/http/exchange.h"
#include "platform/worker_pool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class ConnectionContext;

class Connection : private http::ExchangeObserver {
public:
    // entry: the segment-table entry given to it; none for the task's first connection.
    Connection(ConnectionContext& task, std::int32_t handle, std::optional<std::size_t> entry);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool start();
    void requestStop() { stopAsked_ = true; }
    void join();

private:
    enum class ReadEnd { entryComplete, stopped, cut, writeFailed };
    struct ReadOutcome {
        ReadEnd end = ReadEnd::entryComplete;
        Failure cut{}; // why a cut came
    };
    struct Cycle {
        std::size_t bytes = 0;
        Failure cut{};
        bool stopped = false;
        bool flushDue = false; // the bytes waiting are to be written for the record's sake
    };
    // Where asking for an entry led: its data flows, no entry is left, or failure.
    enum class EntryRequest { streaming, nothingLeft, failed };

    void run();
    bool runFirst();
    bool gatherWholeBody();
    void readBodyUpTo(std::size_t wanted);
    bool runFurther();
    bool requestWithRetries(bool first);
    http::ExchangeResult sendRequest(bool first, const http::ExchangeSettings& settings);
    bool spendRetry();
    bool waitBeforeRetry();
    EntryRequest requestEntry();
    bool checksOverlap();
    void rememberTail(std::int64_t position, std::string_view bytes);
    enum class OverlapCheck { same, changed, cut, stopped };
    OverlapCheck confirmOverlap();
    bool transfer();
    std::size_t acceptBody();
    ReadOutcome readEntry(std::size_t bodyBytes);
    Cycle receiveCycle(std::size_t wanted);
    std::size_t allowance(std::size_t room);
    bool flushDue() const;
    void paceCycle(std::chrono::steady_clock::time_point cycleStart);
    bool flush();
    std::int64_t stillMissing() const;
    EntryRequest resumeAfterCut(Failure cut);
    Failure receiveFailure(const platform::IoResult& result,
                           std::chrono::steady_clock::time_point lastData);
    EntryRequest moveOn();
    std::optional<std::size_t> awaitFollowing(std::size_t finished);
    void end(bool failed);
    void keepIdle();

    // ExchangeObserver
    void log(std::string message, http::LogLevel level) override;
    bool stopRequested() const override;
    void failedForGood(std::string reason) override;
    void failed(Failure failure) override;

    ConnectionContext& task_;
    std::int32_t handle_;
    std::optional<std::size_t> entry_;
    bool first_;
    platform::RunningBody thread_;
    std::atomic<bool> stopAsked_{false};

    http::OpenReply reply_; // the socket and the body bytes of the latest reply
    std::string ahead_;     // received data beyond the end of the current entry
    // Without a validator: the last bytes this connection wrote, ending at tailEnd_, and
    // the ones the pending range request asks for again to compare.
    std::string tail_;
    std::int64_t tailEnd_ = -1;
    std::string overlap_;
    std::vector<char> buffer_;
    std::size_t waiting_ = 0;  // bytes in buffer_ not yet written
    std::size_t gathered_ = 0; // of them, read whole before the file was created: unreported
    std::chrono::steady_clock::time_point lastFlush_{};
    int retriesLeft_ = 0;
    Failure lastFailure_; // this connection's latest, handed to the task when it ends
    bool movedOn_ = false;
    // The stream has carried its reply to the end and waits for another request.
    bool streamIdle_ = false;
    // The first connection's: sizeKnown goes out once its first body bytes count.
    bool sizeUnreported_ = false;
    // The first connection's: the range its first request asks for, if any.
    std::optional<http::RangeAsk> firstAsk_;
};

} // namespace engine
