/*
 * Starts a program on a pseudo-terminal with forkpty and gathers everything it prints into
 * output_, so tests can wait for prompts and type replies. The constructor hands the child to
 * end_, which later reaps or kills it. readSome is the only reader, and waitUntil, waitFor and
 * wait all drive it in 20 ms polls until their condition, the deadline or a closed terminal stops
 * them.
 */
#include "terminal_process.h"

#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
}

TerminalProcess::TerminalProcess(const std::string& program, const std::vector<std::string>& args) {
    const testsupport::ExecVector argv(testsupport::commandLine(program, args));
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    // terminal_ receives the master side; the child's standard streams become the other side,
    // sized 24 rows by 100 columns.
    const pid_t pid = ::forkpty(&terminal_, nullptr, nullptr, &size);
    // In the child, execv replaces the process, and the exit with 127 runs only if execv returns.
    if (pid == 0) {
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    end_.adopt(pid);
}

TerminalProcess::~TerminalProcess() {
    end_.kill();
    if (terminal_ >= 0)
        ::close(terminal_);
}

bool TerminalProcess::readSome(int timeoutMs) {
    pollfd readable{terminal_, POLLIN, 0};
    if (terminal_ < 0 || ::poll(&readable, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got <= 0) { // the child closed its side (EIO on Linux)
        ::close(terminal_);
        // Setting -1 makes waitUntil give up at once, and lets readSome and the destructor skip
        // the closed descriptor.
        terminal_ = -1;
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool TerminalProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&](const std::string& output) { return output.find(text) != std::string::npos; }, timeout);
}

bool TerminalProcess::waitUntil(const std::function<bool(const std::string&)>& condition,
                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition(output_)) {
        if (Clock::now() >= deadline || terminal_ < 0)
            return false;
        readSome(20);
    }
    return true;
}

void TerminalProcess::type(const std::string& text) {
    [[maybe_unused]] const ssize_t written = ::write(terminal_, text.data(), text.size());
}

bool TerminalProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        readSome(20);
        if (end_.reap(false)) {
            // Once reaped, reads without waiting until nothing is left, so output printed just
            // before the end is kept.
            while (readSome(0)) {
            }
            return true;
        }
    }
    end_.kill();
    return false;
}
