#pragma once
// A wake-up meant for one waiter: the engine thread of one download tells that download's
// loop that its task has ended, without waking (or being swallowed by) the loops of other
// downloads that run at the same time.

#include <chrono>

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // From any thread; wakes the current or the next wait.
    void wake();
    // Returns when woken or after timeout.
    void wait(std::chrono::milliseconds timeout);

    // For a wait on this and other descriptors at once; drain() after it was readable.
    [[nodiscard]] int descriptor() const { return fd_; }
    void drain();

private:
    int fd_;
};
