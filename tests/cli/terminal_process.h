#pragma once
// Runs a program on a pseudo-terminal, as a user at a terminal would see it, so tests
// can read its questions and type the answers.

#include "support/child_core_posix.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class TerminalProcess {
public:
    TerminalProcess(const std::string& program, const std::vector<std::string>& args);
    ~TerminalProcess(); // kills and reaps a child still running
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    [[nodiscard]] bool started() const { return end_.started(); }

    // Reads until text has appeared in the output since the start; false at the deadline.
    [[nodiscard]] bool waitFor(const std::string& text, std::chrono::milliseconds timeout);
    // Reads until the output satisfies condition; false at the deadline.
    [[nodiscard]] bool waitUntil(const std::function<bool(const std::string&)>& condition,
                                 std::chrono::milliseconds timeout);
    void type(const std::string& text);

    // Waits for the end, reading the output; false at the deadline (the child is killed).
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout);
    [[nodiscard]] int exitStatus() const { return end_.exitStatus(); }
    [[nodiscard]] const std::string& output() const { return output_; }
    // The most memory the child held resident at once, in KiB; known once it has ended.
    [[nodiscard]] long peakResidentKib() const { return end_.peakResidentKib(); }

private:
    bool readSome(int timeoutMs);

    testsupport::ChildEnd end_;
    int terminal_ = -1;
    std::string output_;
};
