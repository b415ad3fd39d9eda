/*
 * Tests DesktopProgress, which turns a download's start, ticks and end, and the program's
 * clearing, into taskbar state, taskbar value and keep-awake signals. RecordingSignals writes each
 * signal call as a text line, and each case replays a list of steps and compares the whole list,
 * so both the order and the absence of calls count. The second test checks that the recorded-file
 * signals write the same lines to disk.
 */
#include "download/desktop_progress.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records every signal the way the program's test log writes it.
class RecordingSignals : public platform::DesktopSignals {
public:
    explicit RecordingSignals(std::vector<std::string>& lines) : lines_(lines) {}
    void setTaskbarState(platform::TaskbarState state) override {
        // The names are looked up by the state's integer value, so their order has to match the
        // enum's.
        const char* names[] = {"none", "normal", "paused", "error"};
        lines_.push_back(std::string("taskbar ") + names[static_cast<int>(state)]);
    }
    void setTaskbarValue(std::uint64_t done, std::uint64_t total) override {
        lines_.push_back("value " + std::to_string(done) + "/" + std::to_string(total));
    }
    void keepAwake(bool on) override { lines_.push_back(on ? "awake on" : "awake off"); }

private:
    std::vector<std::string>& lines_;
};

using Step = std::function<void(DesktopProgress&)>;

void start(DesktopProgress& p) {
    p.started();
}
// waits marks a tick made while waiting to retry, which the cases show as a paused taskbar until a
// plain tick resumes it.
Step tick(std::int64_t done, std::int64_t total, bool waits = false) {
    return [=](DesktopProgress& p) { p.ticked(done, total, waits); };
}
void succeed(DesktopProgress& p) {
    p.ended(false);
}
void fail(DesktopProgress& p) {
    p.ended(true);
}
void clear(DesktopProgress& p) {
    p.cleared();
}

TEST(DesktopProgress, EveryEndingReleasesSleepAndLeavesTheButtonAsItShould) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;
    };
    // In the success case, start gives awake on, normal and value 0/1, tick(0, 0) adds nothing
    // while the size is unknown, and succeed clears the button and releases sleep, so clear adds
    // nothing more; tick(300, 200) is shown capped at 200/200.
    const std::vector<Case> cases = {
        {"success",
         {start, tick(0, 0), tick(50, 200), tick(200, 200), succeed, clear},
         {"awake on", "taskbar normal", "value 0/1", "value 50/200", "value 200/200",
          "taskbar none", "awake off"}                                                            },
        {"failure keeps the error until the program ends",
         {start, tick(10, 100), fail, tick(10, 100), clear},
         {"awake on", "taskbar normal", "value 0/1", "value 10/100", "taskbar error", "awake off",
          "taskbar none"}                                                                         },
        {"waiting to retry pauses, data again resumes",
         {start, tick(10, 100), tick(10, 100, true), tick(10, 100, true), tick(30, 100), fail},
         {"awake on", "taskbar normal", "value 0/1", "value 10/100", "taskbar paused",
          "value 10/100", "value 10/100", "taskbar normal", "value 30/100", "taskbar error",
          "awake off"}                                                                            },
        {"program end during the download, its late end changes nothing",
         {start, tick(10, 100), clear, fail, tick(20, 100)},
         {"awake on", "taskbar normal", "value 0/1", "value 10/100", "taskbar none", "awake off"} },
        {"a failed download, then a new one",
         {start, fail, start, succeed},
         {"awake on", "taskbar normal", "value 0/1", "taskbar error", "awake off", "awake on",
          "taskbar normal", "value 0/1", "taskbar none", "awake off"}                             },
        {"program end without a download",                                {clear},              {}},
        {"refused start",
         {start, clear},
         {"awake on", "taskbar normal", "value 0/1", "taskbar none", "awake off"}                 },
        {"more than the size is shown full",
         {start, tick(300, 200)},
         {"awake on", "taskbar normal", "value 0/1", "value 200/200"}                             },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        // A fresh progress and line list per case, so no state carries over between cases.
        DesktopProgress progress(std::make_unique<RecordingSignals>(lines));
        for (const Step& step : c.steps)
            step(progress);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(DesktopProgress, RecordedSignalsWriteOneLinePerCall) {
    testsupport::TempFolder dir;
    const std::string path = dir.file("desktop.log");
    {
        DesktopProgress progress(platform::makeRecordedDesktopSignals(path));
        progress.started();
        progress.ticked(5, 10, true);
        progress.ended(true);
    }
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // A waiting tick sets the paused state before its value, and ended(true) shows the error
    // before releasing sleep.
    EXPECT_EQ(text.str(), "awake on\ntaskbar normal\nvalue 0/1\ntaskbar paused\nvalue 5/10\n"
                          "taskbar error\nawake off\n");
}

} // namespace
