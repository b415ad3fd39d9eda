/*
 * Implements the free functions over Download's slot, whose shared SlotState holds, under its
 * lock, the current task and the settings the next task takes. addTask builds and starts a task
 * only when the slot is empty. The getters copy the task pointer out under the lock and read it
 * after releasing the lock. destroyDownload stops the task and empties the slot.
 */
#include "download/download.h"

#include "download/download_impl.h"
#include "download/engine/task.h"
#include "download/http/address.h"
#include "download/http/session.h"
#include "platform/tls.h"

#include <utility>

namespace {

// Bit 0x1000 marks a download; the engine sets it itself.
constexpr std::int32_t downloadFlag = 0x1000;

std::shared_ptr<engine::Task> currentTask(Download& download) {
    engine::SlotState& slot = *download.slot().state;
    // The lock is held only while the shared pointer is copied; the copy keeps the task alive
    // while the caller reads it without the lock.
    std::lock_guard guard(slot.lock);
    return slot.task;
}

// What read says of the current task; a value-initialised one when there is none.
template <typename Read>
auto ofCurrentTask(Download& download, Read read) -> decltype(read(std::declval<engine::Task&>())) {
    std::shared_ptr<engine::Task> task = currentTask(download);
    if (!task)
        return {};
    return read(*task);
}

} // namespace

Download::Download() : slot_(std::make_unique<Slot>()) {}

Download::~Download() {
    destroyDownload(*this);
}

bool addTask(Download& download, const TaskParam& param) {
    const std::shared_ptr<engine::SlotState>& state = download.slot().state;
    std::lock_guard guard(state->lock);
    // The emptiness check and the store at the end run under the same lock, so two calls at once
    // cannot both install a task.
    if (state->task)
        return false;
    TaskParam settings = copyForEngine(param);
    // The flag goes on the copy, leaving the caller's param untouched.
    settings.flags |= downloadFlag;
    std::string address = settings.address.value_or("");
    std::optional<http::AddressParts> parts = http::splitAddress(address);
    // A build without TLS refuses https addresses as it refuses any unknown scheme.
    if (!parts || (parts->protocol == http::Protocol::https && !platform::tlsAvailable()))
        return false;
    http::HttpSession session =
        http::makeSession(*parts, address, settings.proxy, settings.referer);
    if (state->options.network.proxies)
        http::useProxyRules(session, *state->options.network.proxies);
    http::useRequestExtras(session, state->options.network.requestExtras);
    // The pending resume plan moves into this task and is reset right after, so no later task
    // receives it; each task gets the next handle number.
    auto task = std::make_shared<engine::Task>(
        std::move(settings), std::move(session), state->timings, state->options,
        std::move(state->resumePlan), state, ++state->lastTaskHandle);
    state->resumePlan = {};
    // A task that does not start is not stored, so the slot stays empty for the next addTask.
    if (!engine::Task::start(task))
        return false;
    state->task = std::move(task);
    return true;
}

std::int64_t getDownloadedLength(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.downloadedLength(); });
}

std::int64_t getSpeed(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.takeSpeed(); });
}

std::int64_t getTotalLength(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.totalLength(); });
}

std::int32_t getReceivingConnections(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.receivingCount(); });
}

std::string getFinalReason(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.finalReason(); });
}

DownloadFailures getFailures(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.failures(); });
}

RetryWaits getRetryWaits(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) {
        return RetryWaits{task.retryWaitingCount(), task.latestRetryNumber()};
    });
}

std::string getLocalFilePath(Download& download) {
    return ofCurrentTask(download, [](engine::Task& task) { return task.localFilePath(); });
}

void destroyDownload(Download& download) {
    std::shared_ptr<engine::Task> task = currentTask(download);
    // There is nothing to stop when the slot is empty or its task is no longer alive.
    if (!task || !task->alive())
        return;
    task->stop();
    engine::SlotState& slot = *download.slot().state;
    std::lock_guard guard(slot.lock);
    // The slot is cleared only if it still holds the task that was stopped, so a task added in the
    // meantime is kept.
    if (slot.task == task)
        slot.task.reset();
}
