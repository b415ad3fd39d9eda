/*
 * Records desktop signals as text lines appended to a file instead of showing them, for tests that
 * watch the program from outside. Each call becomes one line, written under a mutex so that lines
 * from different threads never interleave.
 */
#include "platform/desktop_signals.h"

#include <fstream>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

std::string_view stateName(TaskbarState state) {
    switch (state) {
    case TaskbarState::normal:
        return "normal";
    case TaskbarState::paused:
        return "paused";
    case TaskbarState::error:
        return "error";
    case TaskbarState::none:
        break;
    }
    // none, and any value outside the enumerators, both print as "none".
    return "none";
}

class RecordedDesktopSignals : public DesktopSignals {
public:
    explicit RecordedDesktopSignals(std::string path) : path_(std::move(path)) {}

    void setTaskbarState(TaskbarState state) override {
        write("taskbar " + std::string(stateName(state)));
    }
    void setTaskbarValue(std::uint64_t done, std::uint64_t total) override {
        // done 10 of total 20 gives "value 10/20".
        write("value " + std::to_string(done) + "/" + std::to_string(total));
    }
    void keepAwake(bool on) override { write(on ? "awake on" : "awake off"); }

private:
    // Opened for each line, so that a watcher reads every line the moment it is written.
    void write(const std::string& line) {
        std::lock_guard guard(lock_);
        // The temporary stream is flushed and closed at the end of the statement; a file that
        // cannot be opened drops the line without error.
        std::ofstream(path_, std::ios::app | std::ios::binary) << line << '\n';
    }

    std::string path_;
    std::mutex lock_;
};

} // namespace

std::unique_ptr<DesktopSignals> makeRecordedDesktopSignals(std::string path) {
    return std::make_unique<RecordedDesktopSignals>(std::move(path));
}

} // namespace platform
