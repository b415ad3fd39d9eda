#pragma once
// The part every test's child process shares, whatever it is started with (spawn with
// pipes, a pseudo-terminal, a log file): its argument and environment vectors, and its
// end: reaped once, its status and resources read, killed when dropped still running.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Texts as the null-ended char* array that exec and posix_spawn take. The texts are
// copied, so the array stays good for as long as this object lives.
class ExecVector {
public:
    explicit ExecVector(std::vector<std::string> texts);
    ExecVector(const ExecVector&) = delete;
    ExecVector& operator=(const ExecVector&) = delete;

    [[nodiscard]] char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// program and then args: a child's argv.
[[nodiscard]] std::vector<std::string> commandLine(const std::string& program,
                                                   const std::vector<std::string>& args);

class ChildEnd {
public:
    ChildEnd() = default;
    explicit ChildEnd(pid_t pid) : pid_(pid) {}
    // The child just started, for an end made before it.
    void adopt(pid_t pid) { pid_ = pid; }
    ~ChildEnd() { kill(); }
    ChildEnd(const ChildEnd&) = delete;
    ChildEnd& operator=(const ChildEnd&) = delete;

    [[nodiscard]] bool started() const { return pid_ > 0; }
    [[nodiscard]] bool ended() const { return reaped_; }
    void signal(int number) const;
    // Collects the end when there is one (or waits for it with block); true once ended.
    bool reap(bool block);
    // Ends a child still running with SIGKILL and reaps it.
    void kill();

    [[nodiscard]] int exitStatus() const { return exitStatus_; } // -1 unless it exited
    [[nodiscard]] int endSignal() const { return endSignal_; }   // 0 unless a signal ended it
    // Known once ended: the most memory it held resident at once, in KiB, and its user and
    // system time.
    [[nodiscard]] long peakResidentKib() const { return peakResidentKib_; }
    [[nodiscard]] std::chrono::milliseconds cpuTime() const { return cpuTime_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int exitStatus_ = -1;
    int endSignal_ = 0;
    long peakResidentKib_ = 0;
    std::chrono::milliseconds cpuTime_{0};
};

} // namespace testsupport
