#include "download/engine/connection.h"

#include "download/engine/connection_context.h"
#include "download/engine/engine_texts.h"
#include "download/engine/first_reply.h"
#include "download/engine/rate_limiter.h"
#include "download/engine/read_cycle.h"
#include "download/engine/retry_rule.h"
#include "download/http/validators.h"
#include "platform/clock.h"
#include "text/clamped_number.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

using http::ExchangeResult;
using http::LogLevel;
using platform::Clock;

std::chrono::milliseconds millisecondsOf(std::int32_t value) {
    return std::chrono::milliseconds(std::max(value, 0));
}

http::ExchangeSettings exchangeSettings(const ConnectionContext& task) {
    const TaskParam& settings = task.settings();
    const EngineTimings& timings = task.timings();
    http::ExchangeSettings exchange;
    exchange.connectTimeout = millisecondsOf(settings.connectTimeout);
    exchange.sendTimeout = millisecondsOf(settings.sendTimeout);
    exchange.receiveTimeout = millisecondsOf(settings.receiveTimeout);
    exchange.waitStep = timings.socketWaitStep;
    exchange.tls = task.options().network.tls;
    exchange.lasting = task.options().network.lastingConnections;
    exchange.idle = task.options().network.idleConnections;
    return exchange;
}

// Sleeps until deadline in short steps; false as soon as stop says so.
bool sleepUntil(Clock::time_point deadline, std::chrono::milliseconds step, const auto& stop) {
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        if (stop())
            return false;
        auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        platform::sleepFor(std::clamp(rest, std::chrono::milliseconds(1), step));
    }
    return !stop();
}

} // namespace

Connection::Connection(ConnectionContext& task, std::int32_t handle,
                       std::optional<std::size_t> entry)
    : task_(task), handle_(handle), entry_(entry), first_(!entry) {}

Connection::~Connection() {
    join();
}

bool Connection::start() {
    std::optional<platform::RunningBody> thread =
        platform::startBody(task_.options().transfer.workers.get(), [this] { run(); });
    if (!thread)
        return false;
    thread_ = std::move(*thread);
    return true;
}

void Connection::join() {
    if (thread_.joinable())
        thread_.join();
}

void Connection::log(std::string message, LogLevel level) {
    task_.log(handle_, std::move(message), level);
}

bool Connection::stopRequested() const {
    return stopAsked_ || task_.stopRequested();
}

void Connection::failedForGood(std::string reason) {
    task_.noteFinalReason(std::move(reason));
}

void Connection::failed(Failure failure) {
    std::string text = failureText(failure);
    if (!text.empty())
        log(std::move(text), LogLevel::error);
    lastFailure_ = failure;
    task_.noteFailure(std::move(failure));
}

void Connection::run() {
    task_.raise(DownloadEvent::connectionStarted, handle_, 0, 0);
    const std::int32_t bufferSize = task_.options().transfer.receiveBufferSize;
    buffer_.resize(static_cast<std::size_t>(std::max(bufferSize, 1)));
    retriesLeft_ = task_.options().retry.budget;
    bool succeeded = first_ ? runFirst() : runFurther();
    end(!succeeded);
}

//--- The first connection: its first reply sets the task up

bool Connection::runFirst() {
    FirstReply first(task_, handle_, *this, [this] {
        firstAsk_.reset();
        waiting_ = gathered_ = 0; // bytes of the reply asked again, not of this one
        return requestWithRetries(true);
    });
    firstAsk_ = first.firstPartAsk();
    if (!first.beforeRequest() || !requestWithRetries(true))
        return false;
    FirstReplyOutcome outcome = first.settle(gatherWholeBody());
    entry_ = outcome.entry;
    if (outcome.quietEnd)
        lastFailure_ = std::move(outcome.quietEnd);
    if (outcome.next != FirstReplyOutcome::Next::transfer)
        return outcome.next == FirstReplyOutcome::Next::finished;
    sizeUnreported_ = true;
    ahead_ = std::move(reply_.body);
    return transfer();
}

// A small new file's body is read whole before its file is created: see wholeBodyLimit.
// Not under a speed or rate limit, whose pacing counts on read cycles. The bytes go
// straight into the buffer, which grows to the file's size, and wait there to be written
// as received ones do; a cut or the end of the wait leaves the transfer to go on from them.
bool Connection::gatherWholeBody() {
    const std::int64_t size = task_.session().totalSize;
    const std::int64_t limit = task_.options().transfer.wholeBodyLimit;
    if (limit <= 0 || size < 0 || size > limit || task_.resume().continuing() ||
        task_.rateLimiter() || task_.settings().speedLimit > 0 ||
        (reply_.lastsUntil && *reply_.lastsUntil < size) ||
        (reply_.partEnd && *reply_.partEnd < size))
        return false;
    const auto wanted = static_cast<std::size_t>(size);
    if (reply_.body.size() >= wanted) {
        // The transfer takes it as any body that came with the header, in one go.
        buffer_.resize(std::max(buffer_.size(), reply_.body.size()));
        return true;
    }
    buffer_.resize(std::max(buffer_.size(), wanted));
    std::memcpy(buffer_.data(), reply_.body.data(), reply_.body.size());
    waiting_ = reply_.body.size();
    task_.addReceived(static_cast<std::int64_t>(waiting_));
    reply_.body.clear();
    readBodyUpTo(wanted);
    gathered_ = waiting_;
    return waiting_ == wanted;
}

void Connection::readBodyUpTo(std::size_t wanted) {
    const auto deadline = Clock::now() + task_.timings().recordPeriod;
    auto lastData = Clock::now();
    while (waiting_ < wanted && !stopRequested() && Clock::now() < deadline) {
        platform::IoResult result =
            reply_.stream.receive(buffer_.data() + waiting_, wanted - waiting_);
        if (result.bytes > 0) {
            waiting_ += static_cast<std::size_t>(result.bytes);
            task_.addReceived(result.bytes);
            lastData = Clock::now();
        } else if (receiveFailure(result, lastData)) {
            return;
        }
    }
}

//--- Requests and retries

bool Connection::requestWithRetries(bool first) {
    for (;;) {
        ExchangeResult result = sendRequest(first, exchangeSettings(task_));
        if (result == ExchangeResult::success)
            return true;
        reply_.stream.close();
        if (result == ExchangeResult::changed)
            task_.serverFileChanged();
        if (!worthRetrying(result, task_.options().retry) || !spendRetry())
            return false;
    }
}

// The one place a retry is charged to the budget: false, charging nothing, when the budget
// is spent or a stop came; otherwise true once the retry wait has passed.
bool Connection::spendRetry() {
    if (stopRequested() || retriesLeft_ <= 0)
        return false;
    --retriesLeft_;
    return waitBeforeRetry();
}

// The requests of a task that goes on with a partial file ask for the missing bytes only,
// on condition that the server's file is unchanged.
ExchangeResult Connection::sendRequest(bool first, const http::ExchangeSettings& settings) {
    streamIdle_ = false;
    const ResumeState& resume = task_.resume();
    http::HttpSession& session = task_.session();
    if (first) {
        if (resume.continuing())
            return http::sendFirstRequest(session, resume.firstAsk(), settings, *this, reply_);
        return firstAsk_ ? http::sendFirstRequest(session, *firstAsk_, settings, *this, reply_)
                         : http::sendFirstRequest(session, settings, *this, reply_);
    }
    const Segment entry = task_.segments().at(*entry_);
    http::RangeAsk ask;
    if (!overlap_.empty())
        ask = {entry.position() - static_cast<std::int64_t>(overlap_.size()), std::nullopt, {}};
    else if (resume.continuing())
        ask = resume.rangeAsk(entry.position());
    else
        ask = {entry.position(), std::nullopt,
               http::ifRangeValidator(session.entityTag, session.lastModified)};
    // A lasting connection asks for its part alone: the server stops where the part ends,
    // and the connection carries the next request from there.
    if (settings.lasting)
        ask.last = entry.end() - 1;
    return http::sendRangeRequest(session, ask, settings, *this, reply_);
}

// Called with the budget already charged for the coming retry.
bool Connection::waitBeforeRetry() {
    const RetryWaitMark waiting(task_, task_.options().retry.budget - retriesLeft_);
    auto wait = task_.timings().retryWait;
    log(http::fillText(
            text::retryAfter,
            {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count())}),
        LogLevel::progress);
    return sleepUntil(Clock::now() + wait, task_.timings().socketWaitStep,
                      [this] { return stopRequested(); });
}

Connection::EntryRequest Connection::requestEntry() {
    overlap_.clear();
    if (checksOverlap() && tailEnd_ == task_.segments().at(*entry_).position())
        overlap_ = tail_;
    for (;;) {
        if (!requestWithRetries(false))
            return EntryRequest::failed;
        ahead_ = std::move(reply_.body);
        OverlapCheck check = overlap_.empty() ? OverlapCheck::same : confirmOverlap();
        if (check == OverlapCheck::same)
            break;
        // Cut before the bytes to compare had come: asked again like after any cut.
        reply_.stream.close();
        if (check != OverlapCheck::cut || !spendRetry())
            return EntryRequest::failed;
    }
    task_.segments().beginStreaming(*entry_);
    return EntryRequest::streaming;
}

// Only when nothing else can tell that the server's file is still the one the bytes
// already written came from.
bool Connection::checksOverlap() {
    const http::HttpSession& session = task_.session();
    return task_.options().integrity.checkOverlapWithoutValidator && !task_.resume().continuing() &&
           http::ifRangeValidator(session.entityTag, session.lastModified).empty();
}

void Connection::rememberTail(std::int64_t position, std::string_view bytes) {
    if (!checksOverlap())
        return;
    if (tailEnd_ != position)
        tail_.clear();
    tailEnd_ = position + static_cast<std::int64_t>(bytes.size());
    tail_.append(bytes.substr(bytes.size() - std::min(bytes.size(), overlapCheckSize)));
    if (tail_.size() > overlapCheckSize)
        tail_.erase(0, tail_.size() - overlapCheckSize);
}

// The reply begins with the bytes asked for again: they must be the ones written, or the
// server's file is another one now. They are dropped before the entry's data.
Connection::OverlapCheck Connection::confirmOverlap() {
    auto lastData = Clock::now();
    char piece[4096];
    while (ahead_.size() < overlap_.size()) {
        if (stopRequested())
            return OverlapCheck::stopped;
        platform::IoResult result = reply_.stream.receive(piece, sizeof piece);
        if (result.bytes > 0) {
            ahead_.append(piece, static_cast<std::size_t>(result.bytes));
            lastData = Clock::now();
        } else if (Failure cut = receiveFailure(result, lastData)) {
            failed(std::move(cut));
            return OverlapCheck::cut;
        }
    }
    if (ahead_.compare(0, overlap_.size(), overlap_) != 0) {
        failed({FailureKind::serverFileChanged});
        task_.serverFileChanged();
        return OverlapCheck::changed;
    }
    ahead_.erase(0, overlap_.size());
    return OverlapCheck::same;
}

//--- Further connections and the data transfer

bool Connection::runFurther() {
    EntryRequest request = requestEntry();
    if (request != EntryRequest::streaming)
        return request == EntryRequest::nothingLeft;
    return transfer();
}

bool Connection::transfer() {
    for (;;) {
        Segment entry = task_.segments().at(*entry_);
        task_.raise(movedOn_ ? DownloadEvent::rangeMovedOn : DownloadEvent::rangeStarted, handle_,
                    clampedToInt32(entry.position()), clampedToInt32(entry.end()));
        std::size_t bodyBytes = acceptBody() + std::exchange(gathered_, 0);
        if (std::exchange(sizeUnreported_, false) && task_.markSizeReported())
            task_.raise(DownloadEvent::sizeKnown, handle_,
                        clampedToInt32(task_.session().totalSize), 0);
        ReadOutcome outcome = readEntry(bodyBytes);
        EntryRequest next = EntryRequest::failed;
        switch (outcome.end) {
        case ReadEnd::writeFailed:
            failed({FailureKind::writeFailed});
            return false;
        case ReadEnd::stopped:
            return true;
        case ReadEnd::cut:
            next = resumeAfterCut(std::move(outcome.cut));
            break;
        case ReadEnd::entryComplete:
            next = moveOn();
            break;
        }
        if (next != EntryRequest::streaming)
            return next == EntryRequest::nothingLeft;
    }
}

// Bytes that came with a reply, or beyond the previous entry, go to the buffer as far as
// the entry reaches; the rest waits in ahead_ for the entry that follows.
std::size_t Connection::acceptBody() {
    std::int64_t missing = std::max<std::int64_t>(stillMissing(), 0);
    std::size_t room = buffer_.size() - waiting_;
    std::size_t taken = std::min(
        {ahead_.size(), room, static_cast<std::size_t>(std::min<std::int64_t>(missing, room))});
    std::memcpy(buffer_.data() + waiting_, ahead_.data(), taken);
    waiting_ += taken;
    ahead_.erase(0, taken);
    task_.addReceived(static_cast<std::int64_t>(taken));
    return taken;
}

Connection::ReadOutcome Connection::readEntry(std::size_t bodyBytes) {
    const ReceivingMark receiving(task_);
    const TaskParam& settings = task_.settings();
    std::size_t unreported = bodyBytes;
    bool firstCycle = true;
    for (;;) {
        bool complete = stillMissing() <= 0;
        if (complete || stopRequested()) {
            if (unreported > 0)
                task_.raise(DownloadEvent::dataReceived, handle_, clampedToInt32(unreported), 0);
            if (!flush())
                return {ReadEnd::writeFailed};
            return {complete ? ReadEnd::entryComplete : ReadEnd::stopped};
        }
        std::size_t block =
            cycleBlockSize(settings.speedLimit, task_.speedShare(), settings.receiveBlockSize,
                           static_cast<std::int32_t>(buffer_.size()));
        std::size_t wanted =
            cycleRequest(firstCycle, block, waiting_, stillMissing(), buffer_.size());
        if (wanted == 0) {
            if (!flush())
                return {ReadEnd::writeFailed};
            continue;
        }
        auto cycleStart = Clock::now();
        Cycle cycle = receiveCycle(wanted);
        firstCycle = false;
        if (!cycle.cut && settings.speedLimit > 0)
            paceCycle(cycleStart);
        if (cycle.bytes + unreported > 0)
            task_.raise(DownloadEvent::dataReceived, handle_,
                        clampedToInt32(cycle.bytes + unreported), 0);
        unreported = 0;
        if (cycle.cut)
            return flush() ? ReadOutcome{ReadEnd::cut, std::move(cycle.cut)}
                           : ReadOutcome{ReadEnd::writeFailed};
        bool bufferFull = waiting_ == buffer_.size();
        if ((bufferFull || stillMissing() <= 0 || cycle.stopped || cycle.flushDue) && !flush())
            return {ReadEnd::writeFailed};
    }
}

// Receives until wanted bytes have come, the server closes or fails, the silence lasts
// longer than receiveTimeout, or a stop is requested. Every piece counts at once.
Connection::Cycle Connection::receiveCycle(std::size_t wanted) {
    Cycle cycle;
    char* target = buffer_.data() + waiting_;
    auto lastData = Clock::now();
    while (cycle.bytes < wanted) {
        if (stopRequested()) {
            cycle.stopped = true;
            break;
        }
        const std::size_t allowed = allowance(wanted - cycle.bytes);
        if (allowed == 0) {
            cycle.stopped = true;
            break;
        }
        platform::IoResult result = reply_.stream.receive(target + cycle.bytes, allowed);
        if (RateLimiter* limiter = task_.rateLimiter())
            limiter->giveBack(allowed -
                              static_cast<std::size_t>(std::max<std::int64_t>(result.bytes, 0)));
        if (result.bytes > 0) {
            cycle.bytes += static_cast<std::size_t>(result.bytes);
            task_.addReceived(result.bytes);
            lastData = Clock::now();
        } else if ((cycle.cut = receiveFailure(result, lastData))) {
            break;
        }
        if (waiting_ + cycle.bytes > 0 && flushDue()) {
            cycle.flushDue = true;
            break;
        }
    }
    waiting_ += cycle.bytes;
    return cycle;
}

// How many of room bytes the next read may take: all of them, or under a rate limit what
// the shared bucket grants once it is this connection's turn; 0 when a stop came first.
std::size_t Connection::allowance(std::size_t room) {
    RateLimiter* limiter = task_.rateLimiter();
    if (!limiter)
        return room;
    return limiter->take(
        room, [this] { return stopRequested(); }, task_.timings().socketWaitStep);
}

// While a record is kept, received bytes wait at most flushPeriod to be written: what a
// killed process held in its buffer must be fetched again. Not with a speed limit, whose
// pacing counts on whole cycles.
bool Connection::flushDue() const {
    return task_.keepsRecord() && task_.settings().speedLimit <= 0 &&
           Clock::now() - lastFlush_ >= flushPeriod;
}

// With a speed limit, a connection takes at most its share per second.
void Connection::paceCycle(Clock::time_point cycleStart) {
    sleepUntil(cycleStart + task_.timings().speedWindow, task_.timings().socketWaitStep,
               [this] { return stopRequested(); });
}

bool Connection::flush() {
    if (waiting_ == 0)
        return true;
    Segment entry = task_.segments().at(*entry_);
    if (!task_.file().write(entry.position(), std::string_view(buffer_.data(), waiting_)))
        return false;
    if (const auto& written = task_.options().transfer.written)
        written(entry.position(), std::string_view(buffer_.data(), waiting_));
    rememberTail(entry.position(), std::string_view(buffer_.data(), waiting_));
    auto counted = static_cast<std::size_t>(
        task_.segments().addDone(*entry_, static_cast<std::int64_t>(waiting_)));
    // A split while these bytes came made the entry shorter: the rest, written already,
    // still leads the stream into the following entry, should this connection read on.
    if (counted < waiting_)
        ahead_.insert(0, buffer_.data() + counted, waiting_ - counted);
    waiting_ = 0;
    lastFlush_ = Clock::now();
    return true;
}

std::int64_t Connection::stillMissing() const {
    return task_.segments().at(*entry_).missing() - static_cast<std::int64_t>(waiting_);
}

// A connection cut by the server, by an error or by silence asks again from the position
// it reached, after the retry wait.
// Why a receive that brought no bytes ends the read: the server closed, the socket failed, or
// the silence lasted too long; none while waiting may go on.
Failure Connection::receiveFailure(const platform::IoResult& result, Clock::time_point lastData) {
    if (!result.failed())
        return {FailureKind::serverClosed};
    if (!result.wouldBlock())
        return {FailureKind::socketError, result.error};
    if (reply_.stream.waitReadable(task_.timings().socketWaitStep) == platform::WaitResult::failed)
        return {FailureKind::waitFailed};
    if (Clock::now() - lastData > millisecondsOf(task_.settings().receiveTimeout))
        return {FailureKind::receiveTimedOut};
    return {};
}

Connection::EntryRequest Connection::resumeAfterCut(Failure cut) {
    failed(std::move(cut));
    reply_.stream.close();
    ahead_.clear();
    task_.segments().endStreaming(*entry_);
    if (!spendRetry())
        return EntryRequest::failed;
    movedOn_ = false;
    return requestEntry();
}

// After a complete entry: when this connection's data goes on into the next entry and no
// other connection reads that one, it reads on (a server that ignores ranges still delivers
// the whole file this way); otherwise the first unfinished entry is requested anew.
Connection::EntryRequest Connection::moveOn() {
    SegmentTable& segments = task_.segments();
    std::size_t finished = *entry_;
    const std::int64_t finishedEnd = segments.at(finished).end();
    movedOn_ = true;
    const bool replyGoesOn = (!reply_.lastsUntil || *reply_.lastsUntil > finishedEnd) &&
                             (!reply_.partEnd || *reply_.partEnd > finishedEnd);
    if (replyGoesOn) {
        if (std::optional<std::size_t> following = awaitFollowing(finished)) {
            segments.release(finished, handle_);
            entry_ = following;
            return EntryRequest::streaming;
        }
    }
    // A reply read to its very end leaves its lasting connection ready for the next request.
    streamIdle_ = reply_.lastsUntil == finishedEnd && ahead_.empty();
    if (!streamIdle_)
        reply_.stream.close();
    ahead_.clear();
    segments.release(finished, handle_);
    std::optional<std::size_t> next = segments.takeUnfinished(handle_, task_.startsOutstanding());
    if (!next)
        return EntryRequest::nothingLeft;
    entry_ = next;
    return requestEntry();
}

// A connection that holds the following entry but has no data yet may still fail (when the
// server ignores ranges, it will); wait for its outcome as long as silence is allowed.
std::optional<std::size_t> Connection::awaitFollowing(std::size_t finished) {
    if (!reply_.stream.valid())
        return std::nullopt;
    auto deadline = Clock::now() + millisecondsOf(task_.settings().receiveTimeout);
    for (;;) {
        std::size_t taken = 0;
        switch (
            task_.segments().takeFollowing(finished, handle_, task_.startsOutstanding(), taken)) {
        case SegmentTable::Following::taken:
            return taken;
        case SegmentTable::Following::none:
            return std::nullopt;
        case SegmentTable::Following::pending:
            break;
        }
        if (stopRequested() || Clock::now() >= deadline)
            return std::nullopt;
        task_.segments().waitForChange(task_.timings().socketWaitStep);
    }
}

void Connection::end(bool failed) {
    keepIdle();
    reply_.stream.close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    std::int64_t position = 0;
    if (entry_) {
        position = task_.segments().at(*entry_).position();
        task_.segments().release(*entry_, handle_);
    }
    task_.connectionEnded(handle_, failed, position, failed ? lastFailure_ : Failure{});
}

// A stream that moveOn left open has carried its last reply to its end: the run's next
// download from the same server may send its request over it.
void Connection::keepIdle() {
    const http::HttpSession& session = task_.session();
    const std::shared_ptr<http::IdleConnections>& idle = task_.options().network.idleConnections;
    if (!streamIdle_ || !reply_.stream.valid() || !idle || !session.connectedAddress)
        return;
    const std::string origin = http::idleOriginOf(session);
    if (!origin.empty())
        idle->keep(origin, {std::move(reply_.stream), *session.connectedAddress});
}

} // namespace engine
