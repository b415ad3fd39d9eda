#include "cli/stop_signals_posix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but process-wide state: the flag and the write end
// of the pipe that wakes the main loop. The signal may arrive on any thread, so the flag
// is a lock-free atomic (safe in a handler), not a plain sig_atomic_t.
std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int wakeReadFd = -1;
int wakeWriteFd = -1;

void writeWakeByte() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written =
        ::write(wakeWriteFd, &byte, 1); // full pipe: already awake
}

extern "C" void onStopSignal(int) {
    const int savedErrno = errno;
    stopFlag = true;
    writeWakeByte();
    errno = savedErrno;
}

void installHandler(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

} // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeReadFd = fds[0];
        wakeWriteFd = fds[1];
    }
    // Without SA_RESTART a question waiting for the keyboard sees the interruption.
    installHandler(SIGINT, onStopSignal, SA_RESETHAND);
    installHandler(SIGTERM, onStopSignal, SA_RESETHAND);
    installHandler(SIGPIPE, SIG_IGN, 0);
}

StopSignals::~StopSignals() {
    installHandler(SIGINT, SIG_DFL, 0);
    installHandler(SIGTERM, SIG_DFL, 0);
    ::close(wakeReadFd);
    ::close(wakeWriteFd);
    wakeReadFd = wakeWriteFd = -1;
}

void StopSignals::wait(std::chrono::milliseconds timeout, WakeEvent& own) {
    if (stopFlag)
        return;
    // The stop pipe is left full: every other waiter sees it too.
    pollfd readable[] = {
        {wakeReadFd,       POLLIN, 0},
        {own.descriptor(), POLLIN, 0},
    };
    if (::poll(readable, 2, static_cast<int>(timeout.count())) > 0 && readable[1].revents != 0)
        own.drain();
}

bool StopSignals::stopRequested() const {
    return stopSignalled();
}

bool stopSignalled() {
    return stopFlag;
}
