/*
 * Keeps one phase under a mutex and passes only phase changes on to the taskbar, alongside the
 * keep-awake signal. The window calls started, ticked and cleared, while an engine thread calls
 * ended. running() (receiving or waiting) decides which calls still act, so a late tick or an end
 * after cleared does nothing.
 */
#include "download/desktop_progress.h"

#include <algorithm>

using platform::TaskbarState;

DesktopProgress::DesktopProgress(std::unique_ptr<platform::DesktopSignals> signals)
    : signals_(std::move(signals)) {}

void DesktopProgress::started() {
    std::lock_guard guard(lock_);
    // A second start while running changes nothing, so keepAwake(true) is sent once per run.
    if (running())
        return;
    signals_->keepAwake(true);
    moveTo(Phase::receiving);
    signals_->setTaskbarValue(0, 1);
}

void DesktopProgress::ticked(std::int64_t done, std::int64_t total, bool everyConnectionWaits) {
    std::lock_guard guard(lock_);
    if (!running())
        return; // a tick that was due when the task ended
    moveTo(everyConnectionWaits ? Phase::waiting : Phase::receiving);
    // done is capped at total: done 1200 with total 1000 shows 1000 of 1000; an unknown total or a
    // negative done leaves the bar as it was.
    if (total > 0 && done >= 0)
        signals_->setTaskbarValue(static_cast<std::uint64_t>(std::min(done, total)),
                                  static_cast<std::uint64_t>(total));
}

void DesktopProgress::ended(bool failed) {
    std::lock_guard guard(lock_);
    if (!running())
        return; // the program's end came first and has cleared everything
    moveTo(failed ? Phase::failed : Phase::idle);
    signals_->keepAwake(false);
}

void DesktopProgress::cleared() {
    std::lock_guard guard(lock_);
    // keepAwake(false) is sent only if a run was still on, matching the one keepAwake(true) from
    // started; after ended it is not sent twice.
    const bool wasRunning = running();
    moveTo(Phase::idle);
    if (wasRunning)
        signals_->keepAwake(false);
}

// The button is told only of changes, so that a tick does not redraw it needlessly.
void DesktopProgress::moveTo(Phase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    switch (phase) {
    case Phase::idle:
        signals_->setTaskbarState(TaskbarState::none);
        return;
    case Phase::receiving:
        signals_->setTaskbarState(TaskbarState::normal);
        return;
    case Phase::waiting:
        signals_->setTaskbarState(TaskbarState::paused);
        return;
    case Phase::failed:
        signals_->setTaskbarState(TaskbarState::error);
        return;
    }
}
