/*
 * Runs one tool to its end or to its time bound. It spawns the program with standard input from
 * /dev/null and standard output and error both sent to the log file. It then polls a ChildEnd
 * until the child is reaped or the bound passes, and fills a ToolRun from the status, the resource
 * use and the whole log.
 */
#include "soak/tool_process_posix.h"

#include "support/child_core_posix.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace soak {

ToolRun runBounded(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& logPath,
                   std::chrono::milliseconds bound) {
    const testsupport::ExecVector argv(testsupport::commandLine(program, arguments));
    // The extra entries come first, followed by every variable this process inherited.
    std::vector<std::string> environmentTexts(environment);
    for (char** entry = environ; *entry; ++entry)
        environmentTexts.emplace_back(*entry);
    const testsupport::ExecVector envp(std::move(environmentTexts));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // This runs after the open above, so descriptor 2 shares the log file with descriptor 1.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ToolRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns the defaults: exit status -1, no signal and empty output.
    if (spawned != 0)
        return run;
    testsupport::ChildEnd child(pid);
    // The loop tries a non-blocking reap every 20 ms. Past the bound, kill() sends SIGKILL and
    // waits for the end, so the CPU time and signal below are still filled in.
    while (!child.reap(false)) {
        if (std::chrono::steady_clock::now() - start > bound) {
            run.timedOut = true;
            child.kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.cpu = child.cpuTime();
    // After a timeout the exit status stays -1.
    if (!run.timedOut)
        run.exitStatus = child.exitStatus();
    run.signal = child.endSignal();
    std::ifstream log(logPath, std::ios::binary);
    std::ostringstream text;
    text << log.rdbuf();
    run.output = text.str();
    return run;
}

} // namespace soak
