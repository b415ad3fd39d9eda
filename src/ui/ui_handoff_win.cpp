#include "ui/ui_handoff_win.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace ui {

struct Job {
    std::function<void()> work;
    bool keepIfLate = false;
    bool done = false;
};

struct UiHandoff::State {
    std::chrono::milliseconds wait;
    std::mutex lock;
    HWND window = nullptr;
    DWORD windowThread = 0;
    bool open = false;
    std::deque<std::shared_ptr<Job>> queue;
};

UiHandoff::UiHandoff(std::chrono::milliseconds wait) : state_(std::make_shared<State>()) {
    state_->wait = wait;
}

void UiHandoff::open(HWND window) {
    std::lock_guard guard(state_->lock);
    state_->window = window;
    state_->windowThread = GetWindowThreadProcessId(window, nullptr);
    state_->open = true;
}

void UiHandoff::close() {
    std::lock_guard guard(state_->lock);
    state_->open = false;
    state_->queue.clear();
}

bool UiHandoff::onWindowThread() const {
    std::lock_guard guard(state_->lock);
    return state_->open && state_->windowThread == GetCurrentThreadId();
}

bool UiHandoff::run(std::function<void()> work, bool keepIfLate) {
    if (onWindowThread()) {
        drain(); // work handed over earlier goes first
        if (!onWindowThread())
            return false;
        work();
        return true;
    }
    // The copy keeps the state alive for a caller still waiting when the window goes.
    std::shared_ptr<State> state = state_;
    auto job = std::make_shared<Job>(Job{std::move(work), keepIfLate});
    HWND window = nullptr;
    {
        std::lock_guard guard(state->lock);
        if (!state->open)
            return false;
        state->queue.push_back(job);
        window = state->window;
    }
    // Sent rather than posted: sent messages are served even while the window's thread
    // sits in another thread's SendMessage. The timeout bounds the wait when that thread
    // is itself waiting on ours (for instance while it stops the download engine).
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, runMessage, 0, 0, SMTO_NORMAL,
                        static_cast<UINT>(state->wait.count()), &ignored);
    std::lock_guard guard(state->lock);
    if (job->done)
        return true;
    if (!job->keepIfLate)
        std::erase(state->queue, job);
    else if (state->open)
        // A message that timed out may be withdrawn: this one wakes the thread later.
        PostMessageA(window, runMessage, 0, 0);
    return false;
}

void UiHandoff::drain() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard guard(state_->lock);
            if (!state_->open || state_->queue.empty())
                return;
            job = std::move(state_->queue.front());
            state_->queue.pop_front();
        }
        job->work();
        std::lock_guard guard(state_->lock);
        job->done = true;
    }
}

} // namespace ui
