/*
 * ExecVector keeps a set of strings together with a null-ended pointer array into them. ChildEnd
 * turns one successful wait4 call into a cached exit status, end signal, peak memory and CPU time,
 * and kills the child if it is still running when the ChildEnd goes away.
 */
#include "support/child_core_posix.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

namespace testsupport {

ExecVector::ExecVector(std::vector<std::string> texts) : texts_(std::move(texts)) {
    // The pointers are taken after the move, so they point into texts_ itself and stay good while
    // this object keeps the strings unchanged.
    for (std::string& text : texts_)
        pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

std::vector<std::string> commandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void ChildEnd::signal(int number) const {
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, number);
}

bool ChildEnd::reap(bool block) {
    if (reaped_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 returns 0 while a non-blocking child still runs and -1 on error; in both cases the end
    // stays uncollected.
    if (::wait4(pid_, &status, block ? 0 : WNOHANG, &usage) != pid_)
        return false;
    reaped_ = true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    peakResidentKib_ = usage.ru_maxrss;
    // For example, 1 s and 250000 µs make 1250 ms.
    const auto millis = [](const timeval& t) { return t.tv_sec * 1000L + t.tv_usec / 1000; };
    cpuTime_ = std::chrono::milliseconds(millis(usage.ru_utime) + millis(usage.ru_stime));
    return true;
}

void ChildEnd::kill() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        // The blocking reap collects the killed child, so its status and figures are known
        // afterwards.
        reap(true);
    }
}

} // namespace testsupport
