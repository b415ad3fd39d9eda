#include "download/engine/task.h"

#include "download/engine/connection.h"
#include "download/engine/engine_slot.h"
#include "download/engine/engine_texts.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "platform/worker_pool.h"
#include "text/clamped_number.h"

#include <algorithm>

namespace engine {

Task::Task(TaskParam settings, http::HttpSession session, EngineTimings timings,
           DownloadOptions options, ResumePlan resumePlan, std::shared_ptr<SlotState> slot,
           std::int32_t handle)
    : settings_(std::move(settings)), session_(std::move(session)), timings_(timings),
      options_(std::move(options)), resume_(std::move(resumePlan.partial)),
      announceFile_(std::move(resumePlan.announceFile)),
      keepRecord_(std::move(resumePlan.keepRecord)), slot_(std::move(slot)), handle_(handle),
      localFilePath_(settings_.localTarget.value_or("")) {
    if (options_.transfer.rateLimit > 0)
        rateLimiter_ = std::make_unique<RateLimiter>(options_.transfer.rateLimit);
}

// Connection threads have all been joined when the task thread lets go of the task.
Task::~Task() = default;

bool Task::start(const std::shared_ptr<Task>& self) {
    std::optional<platform::RunningBody> thread =
        platform::startBody(self->options_.transfer.workers.get(), [self] { self->run(); });
    if (!thread)
        return false;
    thread->detach();
    return true;
}

std::string Task::localFilePath() const {
    std::lock_guard guard(pathLock_);
    return localFilePath_;
}

void Task::setLocalFilePath(std::string path) {
    std::lock_guard guard(pathLock_);
    localFilePath_ = std::move(path);
}

void Task::retryWaitChanged(int delta, std::int32_t retryNumber) {
    if (delta > 0)
        latestRetry_ = retryNumber;
    retryWaiting_ += delta;
}

//--- Stopping (caller's thread)

void Task::stop() {
    life_.undergo(TaskHappening::stopRequested);
    {
        std::lock_guard guard(connectionListLock_);
        for (auto& connection : connections_)
            connection->requestStop();
    }
    wakeWaiters();
    auto deadline =
        platform::Clock::now() + std::chrono::milliseconds(std::max(settings_.stopWait, 0));
    {
        std::unique_lock guard(countLock_);
        countChanged_.wait_until(guard, deadline, [this] { return running_ <= 0; });
    }
    queue(command::AllConnectionsEnded{});
}

// A direct event waiting for the queued ones looks again: a stop ends its wait.
void Task::wakeWaiters() {
    { std::lock_guard guard(deliveryLock_); }
    deliveryChanged_.notify_all();
}

void Task::noteDelivered() {
    {
        std::lock_guard guard(deliveryLock_);
        ++eventsDelivered_;
    }
    deliveryChanged_.notify_all();
}

// The connections see the stop at their next wait and end; the last one ends the task,
// which stays incomplete.
void Task::serverFileChanged() {
    life_.undergo(TaskHappening::serverFileChanged);
    segments_.notifyChange(); // a connection waiting for an entry looks again
    wakeWaiters();
}

//--- Queued work

void Task::queue(Command command) {
    commandQueue_.push(std::move(command));
}

void Task::raise(DownloadEvent type, std::int32_t arg2, std::int32_t arg3, std::int32_t arg4) {
    if (!settings_.eventCallback)
        return;
    Command command = command::DeliverEvent{type, arg2, arg3, arg4};
    // Data events come by the ten thousand; the task thread takes them in batches, in
    // order with the rest, instead of waking for each one (see also reportsInBatches).
    const bool wake = type != DownloadEvent::dataReceived && !options_.transfer.reportsInBatches;
    if (commandQueue_.push(std::move(command), wake))
        ++eventsQueued_;
}

void Task::log(std::int32_t connection, std::string message, http::LogLevel level) {
    if (!settings_.logCallback)
        return;
    commandQueue_.push(command::DeliverLog{connection, level, std::move(message),
                                           text::timeText(platform::localTimeNow())},
                       !options_.transfer.reportsInBatches);
}

void Task::noteFinalReason(std::string reason) {
    std::lock_guard guard(finalReasonLock_);
    finalReason_ = std::move(reason);
}

std::string Task::finalReason() const {
    std::lock_guard guard(finalReasonLock_);
    return finalReason_;
}

void Task::noteFailure(Failure failure) {
    std::lock_guard guard(finalReasonLock_);
    failures_.last = std::move(failure);
}

DownloadFailures Task::failures() const {
    std::lock_guard guard(finalReasonLock_);
    return failures_;
}

void Task::queueStartConnections(int count) {
    // Counted all at once before the first is queued: until the last is handled, the
    // entries they are meant for stay theirs.
    startsOutstanding_ += std::max(count, 0);
    for (int i = 0; i < count; ++i)
        queue(command::StartConnection{true});
}

std::optional<std::int32_t> Task::raiseDirect(DownloadEvent type, std::int32_t arg2,
                                              std::int32_t arg3, std::int32_t arg4) {
    if (!settings_.eventCallback)
        return 0;
    std::int64_t before = eventsQueued_;
    commandQueue_.wake();
    {
        std::unique_lock guard(deliveryLock_);
        deliveryChanged_.wait(guard, [&] { return eventsDelivered_ >= before || stopRequested(); });
    }
    if (stopRequested())
        return std::nullopt;
    return settings_.eventCallback(static_cast<std::int32_t>(type), arg2, arg3, arg4, handle_);
}

void Task::connectionEnded(std::int32_t connection, bool failed, std::int64_t position,
                           Failure cause) {
    if (failed && cause) {
        std::lock_guard guard(finalReasonLock_);
        endedOn_ = std::move(cause);
    }
    raise(failed ? DownloadEvent::connectionFailed : DownloadEvent::connectionEnded, connection,
          clampedToInt32(position), 0);
    bool last = false;
    {
        std::lock_guard guard(countLock_);
        last = --running_ == 0;
    }
    countChanged_.notify_all();
    if (last)
        queue(command::AllConnectionsEnded{});
}

std::int32_t Task::runningCount() const {
    std::lock_guard guard(countLock_);
    return running_;
}

//--- The partial file's record

PartialFile Task::partialFileState(std::vector<ByteRange> present) const {
    PartialFile state;
    state.path = localFilePath();
    state.totalSize = session_.totalSize;
    state.entityTag = session_.entityTag;
    state.lastModified = session_.lastModified;
    state.present = std::move(present);
    return state;
}

// The first connection's thread, before the file is opened. A restart writes over the
// partial file from its first byte: the record must stop claiming the old bytes first.
void Task::announceFile(FileOpening opening, std::vector<ByteRange> present, bool recordFirst) {
    opening_ = opening;
    if (announceFile_)
        announceFile_(partialFileState(present), opening);
    if (opening != FileOpening::continued && keepRecord_ && recordFirst)
        keepRecord_(partialFileState({}), restartsPartialFile(opening));
}

// The ranges come from the done counts, which grow only after the data is written; the
// recorder flushes the file between noting them and recording them. This only arms it: the
// task thread starts its rounds once the first is due.
void Task::fileReady() {
    recorder_.start(
        keepRecord_, [this] { return partialFileState(segments_.writtenRanges()); },
        [this] { return file_.flush(); }, timings_.recordPeriod);
}

//--- The task thread

// The pause ends when the record's first round is due, so that it comes about recordPeriod
// after the file opened; a task that ends before then never starts the recorder's thread.
void Task::run() {
    queue(command::StartConnection{});
    for (;;) {
        const auto pause =
            std::min(timings_.queuePause, recorder_.untilDue().value_or(timings_.queuePause));
        std::optional<Command> command = commandQueue_.pop(pause);
        if (command && !handle(*command))
            break;
        recorder_.startWhenDue();
    }
    finish();
}

bool Task::handle(Command& command) {
    return std::visit([this](auto& each) { return handleCommand(each); }, command);
}

bool Task::handleCommand(command::StartConnection start) {
    startConnection();
    if (start.counted && --startsOutstanding_ == 0)
        segments_.notifyChange(); // connections waiting for an entry may take it now
    return true;
}

bool Task::handleCommand(command::DeliverEvent& event) {
    settings_.eventCallback(static_cast<std::int32_t>(event.type), event.arg2, event.arg3,
                            event.arg4, handle_);
    noteDelivered();
    return true;
}

bool Task::handleCommand(command::DeliverLog& line) {
    settings_.logCallback(line.connection, line.timeText, line.text,
                          static_cast<std::int32_t>(line.level), handle_);
    return true;
}

bool Task::handleCommand(command::AllConnectionsEnded) {
    endAllConnections();
    return true;
}

bool Task::handleCommand(command::ShutDown) {
    commandQueue_.discardAll();
    startsOutstanding_ = 0;
    queue(command::Quit{});
    return true;
}

bool Task::handleCommand(command::Quit) {
    commandQueue_.close();
    return false;
}

void Task::startConnection() {
    if (stopRequested())
        return;
    std::int32_t connection = 0;
    bool first = false;
    {
        std::lock_guard guard(countLock_);
        first = started_ == 0;
        connection = started_ + 1;
    }
    std::optional<std::size_t> entry;
    if (!first) {
        entry = segments_.takeUnfinished(connection);
        if (!entry)
            entry = segments_.splitLargest(connection, 2 * std::int64_t{dataBufferSize});
        if (!entry)
            return;
    }
    {
        std::lock_guard guard(countLock_);
        speedShare_ = settings_.speedLimit / (running_ + 1);
        ++running_;
        ++started_;
    }
    auto owned = std::make_unique<Connection>(*this, connection, entry);
    Connection* started = owned.get();
    {
        std::lock_guard guard(connectionListLock_);
        connections_.push_back(std::move(owned));
    }
    if (started->start())
        return;
    if (entry)
        segments_.release(*entry, connection);
    bool none = false;
    {
        std::lock_guard guard(countLock_);
        none = --running_ == 0;
    }
    countChanged_.notify_all();
    if (none)
        queue(command::AllConnectionsEnded{});
}

// Ends the task once no connection runs, or at once when it is stopped: connections still
// running are told to stop and waited for, so that none touches the file after it closes.
void Task::endAllConnections() {
    TaskPhase phase = life_.phase();
    if (endingBegun(phase) || (!stoppedByCaller(phase) && runningCount() > 0))
        return;
    life_.undergo(TaskHappening::endingBegun);
    wakeWaiters();
    std::vector<Connection*> all;
    {
        std::lock_guard guard(connectionListLock_);
        for (auto& connection : connections_)
            all.push_back(connection.get());
    }
    for (Connection* connection : all)
        connection->requestStop();
    for (Connection* connection : all)
        connection->join();
    bool complete = file_.state() == OutputFile::State::open && segments_.allComplete();
    outcome_ = complete ? TaskOutcome::complete : TaskOutcome::incomplete;
    // A complete file needs no record; an incomplete one gets a last one for what it holds.
    recorder_.stop(!complete && file_.state() == OutputFile::State::open);
    file_.close();
    queue(command::ShutDown{});
}

// What the task ended on: a stop, or else the failure of the last connection that ended
// failing (its latest one when it logged none of its own).
void Task::settleEndingFailure(bool stopped) {
    std::lock_guard guard(finalReasonLock_);
    if (outcome_ == TaskOutcome::complete)
        failures_.ending = {};
    else if (stopped)
        failures_.ending = {FailureKind::stopped};
    else
        failures_.ending = endedOn_ ? endedOn_ : failures_.last;
}

void Task::finish() {
    const bool stopped = stoppedByCaller(life_.phase());
    settleEndingFailure(stopped);
    std::int64_t value = stopped ? segments_.doneTotal() : std::int64_t{totalSize_};
    if (settings_.eventCallback)
        settings_.eventCallback(static_cast<std::int32_t>(DownloadEvent::taskEnded), 0,
                                clampedToInt32(value), static_cast<std::int32_t>(outcome_),
                                handle_);
    life_.undergo(TaskHappening::endReported);
    std::lock_guard guard(slot_->lock);
    if (slot_->task.get() == this)
        slot_->task.reset();
}

} // namespace engine
