#pragma once
// The download as the desktop sees it: the taskbar button follows it and the system stays
// awake while it runs. Calls come from the window's thread (start, ticks, program end) and
// from an engine thread (the end of the task); each is taken whole, in the order it comes.

#include "platform/desktop_signals.h"

#include <cstdint>
#include <memory>
#include <mutex>

class DesktopProgress {
public:
    explicit DesktopProgress(std::unique_ptr<platform::DesktopSignals> signals);
    DesktopProgress(const DesktopProgress&) = delete;
    DesktopProgress& operator=(const DesktopProgress&) = delete;

    // A download starts: kept awake, the button's bar normal and empty.
    void started();
    // A tick while it runs: done of total (total 0 or less while unknown); paused while every
    // connection waits to try again, normal otherwise.
    void ticked(std::int64_t done, std::int64_t total, bool everyConnectionWaits);
    // The task has ended: the button shows the error when it failed and nothing otherwise;
    // the system may sleep again. The error stays until the next start or the program's end.
    void ended(bool failed);
    // The program ends, or a start was refused: nothing on the button, the system may sleep.
    void cleared();

private:
    enum class Phase {
        idle,      // no download; nothing shown
        receiving, // running, bar normal
        waiting,   // running, every connection waits to retry: bar paused
        failed,    // ended in failure: bar shows the error
    };

    void moveTo(Phase phase);
    bool running() const { return phase_ == Phase::receiving || phase_ == Phase::waiting; }

    std::unique_ptr<platform::DesktopSignals> signals_;
    std::mutex lock_;
    Phase phase_ = Phase::idle;
};
