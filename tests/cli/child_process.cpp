/*
 * Starts a program with posix_spawn and, while waiting for it, collects its standard output and
 * error from pipes. Standard input comes from a pipe that already holds the given text, or else
 * from /dev/null. The constructor hands the pid to end_, which started, running, wait and the
 * destructor then ask about, reap or kill. readAvailable polls both read ends and appends one
 * chunk from each into out_ and err_. A stream counts as finished once its descriptor is -1.
 * runProcess runs the whole sequence in one call.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Does one read of at most 4096 bytes and appends it. On end of file (0) or an error (-1) it
// closes fd and sets it to -1, so poll skips that entry and wait sees the stream as finished.
bool drainInto(int& fd, std::string& text) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    ::close(fd);
    fd = -1;
    return false;
}

// A pipe that holds all of text, its write end closed; -1 when that fails.
int pipeHolding(const std::string& text) {
    // O_CLOEXEC keeps both ends out of the child; only the dup2 file action gives it a copy, and
    // dup2 clears close-on-exec on that copy.
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    // Nothing reads the pipe yet, so the whole text must fit in the pipe's buffer. Closing the
    // write end lets the child see end of file after the text.
    const bool written =
        ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fds[1]);
    if (!written) {
        ::close(fds[0]);
        return -1;
    }
    return fds[0];
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           bool capture, const std::optional<std::string>& input) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // Returning here leaves end_ unstarted, so started() is false and wait returns false at once.
    if (capture && (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0))
        return;
    const int inputFd = input ? pipeHolding(*input) : -1;
    if (input && inputFd < 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without input, standard input is /dev/null, so the child never reads the test's own standard
    // input.
    if (input)
        posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Without capture, the child inherits this process's standard output and error.
    if (capture) {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    }
    const testsupport::ExecVector argv(testsupport::commandLine(program, args));
    pid_t pid = -1;
    // posix_spawn does no PATH search, so program must be a path. The child gets this process's
    // environment.
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        end_.adopt(pid);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write ends after the spawn; if it kept them, the read ends would never
    // reach end of file.
    if (inputFd >= 0)
        ::close(inputFd);
    if (capture) {
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
    }
}

ChildProcess::~ChildProcess() {
    end_.kill();
    if (outFd_ >= 0)
        ::close(outFd_);
    if (errFd_ >= 0)
        ::close(errFd_);
}

void ChildProcess::signal(int number) const {
    end_.signal(number);
}

void ChildProcess::readAvailable(int timeoutMs) {
    pollfd fds[2] = {
        {outFd_, POLLIN, 0},
        {errFd_, POLLIN, 0}
    };
    // With both streams closed, it still sleeps for timeoutMs, so wait's loop does not spin.
    if (outFd_ < 0 && errFd_ < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return;
    }
    if (::poll(fds, 2, timeoutMs) <= 0)
        return;
    if (fds[0].revents != 0)
        drainInto(outFd_, out_);
    if (fds[1].revents != 0)
        drainInto(errFd_, err_);
}

bool ChildProcess::running() {
    // Draining first keeps a full pipe from stalling a child that is still writing.
    readAvailable(0);
    return end_.started() && !end_.reap(false);
}

bool ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (!end_.started())
        return false;
    const auto deadline = Clock::now() + timeout;
    // Each round polls for up to 20 ms; for example, a 1000 ms timeout gives about 50 rounds while
    // the child is quiet. Success needs the child reaped and both streams at end of file, so all
    // output is in out_ and err_.
    while (Clock::now() < deadline) {
        readAvailable(20);
        if (end_.reap(false) && outFd_ < 0 && errFd_ < 0)
            return true;
    }
    // The child has ended but a pipe is still open; what was read so far is kept.
    if (end_.ended())
        return true; // ended; only something it left behind still holds the pipes
    end_.kill();
    return false;
}

RunOutput runProcess(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout, const std::optional<std::string>& input) {
    // Output is always captured here; exitStatus is read only after wait has reaped or killed the
    // child.
    ChildProcess child(program, args, true, input);
    RunOutput output;
    output.finished = child.wait(timeout);
    output.exitStatus = child.exitStatus();
    output.out = child.out();
    output.err = child.err();
    return output;
}
