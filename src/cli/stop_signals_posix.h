#pragma once
// Ctrl-C and termination requests, turned into a flag and a wake-up of every download loop.

#include "cli/wake_event_posix.h"

#include <chrono>

// Installs the handlers for SIGINT and SIGTERM and ignores SIGPIPE while it lives. A
// second Ctrl-C ends the process the default way. One instance per process.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Returns when own is woken, when a stop signal arrives (or came before) or after
    // timeout. Several threads may wait so at once: a stop reaches every one of them.
    void wait(std::chrono::milliseconds timeout, WakeEvent& own);

    [[nodiscard]] bool stopRequested() const;
};

// Whether a stop signal has arrived; safe to call from any thread.
[[nodiscard]] bool stopSignalled();
