#pragma once
// Runs the command-line tool as a child process with a time bound.

#include <chrono>
#include <string>
#include <vector>

namespace soak {

struct ToolRun {
    int exitStatus = -1; // -1 when it did not exit by itself
    int signal = 0;      // the signal that ended it, if any
    bool timedOut = false;
    std::chrono::milliseconds took{0};
    std::chrono::milliseconds cpu{0}; // user and system time of the tool
    std::string output;               // standard output and standard error together
};

// Starts program with arguments and extra "NAME=value" environment entries, its output to
// logPath; kills it when it runs past bound.
ToolRun runBounded(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& logPath,
                   std::chrono::milliseconds bound);

} // namespace soak
