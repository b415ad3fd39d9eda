#pragma once
// Runs a program as a child process with its output captured, for tests of the built
// command-line tool and for servers the tests start.

#include "support/child_core_posix.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts program with args; standard input from /dev/null, or input when given (at
    // most a pipe's buffer, 64 KiB), standard output and error captured (or passed through
    // to this process when capture is false).
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 bool capture = true, const std::optional<std::string>& input = std::nullopt);
    ~ChildProcess(); // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool started() const { return end_.started(); }
    void signal(int number) const;

    // Waits for the end, reading the captured output; false at the deadline (the child
    // is then killed).
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout);
    [[nodiscard]] bool running();

    [[nodiscard]] int exitStatus() const { return end_.exitStatus(); } // -1 when killed by a signal
    [[nodiscard]] const std::string& out() const { return out_; }
    [[nodiscard]] const std::string& err() const { return err_; }

private:
    void readAvailable(int timeoutMs);

    testsupport::ChildEnd end_;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
};

struct RunOutput {
    bool finished = false;
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs to the end within timeout, with input as its standard input when given.
[[nodiscard]] RunOutput runProcess(const std::string& program, const std::vector<std::string>& args,
                                   std::chrono::milliseconds timeout,
                                   const std::optional<std::string>& input = std::nullopt);
