// What the desktop is told of a download: the taskbar button's progress and the system kept
// awake, set while the download runs and cleared however it ends. The program writes each
// signal into a test log instead of giving it to the system; every other flow test runs
// with the system's own signals, which must change nothing in the window.

#include "flow/flow_fixture.h"

#include "driver/user_input.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace flow {
namespace {

using namespace std::chrono_literals;
using testsupport::fileReply;
using testsupport::patternBytes;
using ui::driver::waitUntil;

// The file named by SWFDL_TEST_DESKTOP_LOG for the programs started while it lives.
class DesktopLog {
public:
    // GetTempFileNameA with 0 creates an empty file under a new name. If either call fails, path_
    // stays empty and the variable is set to empty text. The variable is set in this process, so
    // programs started afterwards inherit it.
    DesktopLog() {
        char folder[MAX_PATH] = {};
        char file[MAX_PATH] = {};
        if (GetTempPathA(MAX_PATH, folder) && GetTempFileNameA(folder, "swd", 0, file))
            path_ = file;
        SetEnvironmentVariableA("SWFDL_TEST_DESKTOP_LOG", path_.c_str());
    }
    ~DesktopLog() {
        // Unset before deleting, so no program started later writes to the removed file.
        SetEnvironmentVariableA("SWFDL_TEST_DESKTOP_LOG", nullptr);
        DeleteFileA(path_.c_str());
    }
    DesktopLog(const DesktopLog&) = delete;
    DesktopLog& operator=(const DesktopLog&) = delete;

    std::vector<std::string> lines() const {
        // Reopened on each call so lines written since the last read are seen. Binary mode keeps
        // the bytes as written, minus the '\n' that getline drops.
        std::ifstream in(path_, std::ios::binary);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
    // The lines without the bar's values: the states and the sleep, in order.
    std::vector<std::string> signals() const {
        std::vector<std::string> result;
        for (const std::string& line : lines())
            if (!line.starts_with("value "))
                result.push_back(line);
        return result;
    }
    // Every value line is "done/total" with done at most total.
    bool valuesInRange() const {
        for (const std::string& line : lines()) {
            unsigned long long done = 0, total = 0;
            // A line passes only when both numbers parse, done does not exceed total, and total is
            // not zero. For example, "value 3/2" or "value 5/0" fails.
            if (line.starts_with("value ") &&
                (std::sscanf(line.c_str(), "value %llu/%llu", &done, &total) != 2 || done > total ||
                 total == 0))
                return false;
        }
        return true;
    }

private:
    std::string path_;
};

// The log member is built with the fixture, so the variable is already set when a test calls
// startProgram.
class DesktopSignals : public DownloadFlow {
protected:
    // The window is brought forward and Escape is sent only once focus is inside it, since the key
    // goes to the focused window. The program must then exit with code 0 within ten seconds.
    void closeWindow() {
        SetForegroundWindow(app->window());
        ASSERT_TRUE(waitUntil([&] { return GetAncestor(app->focus(), GA_ROOT) == app->window(); }));
        ui::driver::pressKey(VK_ESCAPE);
        EXPECT_EQ(app->waitForExit(10000ms), 0u);
    }

    DesktopLog log;
};

// The first two signals of every download, in order.
const std::vector<std::string> running = {"awake on", "taskbar normal"};

// Takes the list by value and returns it with the extra lines appended.
std::vector<std::string> plus(std::vector<std::string> lines,
                              std::initializer_list<const char*> more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(DesktopSignals, FinishedDownloadClearsTheButtonAndLetsTheSystemSleep) {
    testsupport::ReplyScript slow = fileReply(patternBytes(65536, 3));
    slow.dripChunk = 8192;
    slow.dripDelay = 300ms;
    server.serve(derivedTarget("v"), slow);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载完成", "下载完成", Buttons::ok, BoxIcon::information);
    ASSERT_TRUE(box);
    // A finished download clears the button first, then lets the system sleep.
    EXPECT_EQ(log.signals(), plus(running, {"taskbar none", "awake off"}));
    EXPECT_TRUE(log.valuesInRange());
    // The last line is the sleep signal, so no bar value was written after the end.
    EXPECT_EQ(log.lines().back(), "awake off");
    ASSERT_TRUE(answer(box, IDOK));
    closeWindow();
    EXPECT_EQ(log.signals(), plus(running, {"taskbar none", "awake off"}))
        << "the end of an idle program sets nothing again";
}

TEST_F(DesktopSignals, FailedDownloadShowsTheErrorUntilTheProgramEnds) {
    // Nothing is served at the derived address: 404.
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载失败，没有写入任何文件", "下载失败", Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    EXPECT_EQ(log.signals(), plus(running, {"taskbar error", "awake off"}));
    ASSERT_TRUE(answer(box, IDOK));
    closeWindow();
    // The error state stays on the button until the program ends, and ending it clears the button.
    EXPECT_EQ(log.signals(), plus(running, {"taskbar error", "awake off", "taskbar none"}));
}

TEST_F(DesktopSignals, ConnectionsWaitingToRetryPauseTheButton) {
    // With a budget of 2 and a wait of 2500 ms per retry, and the server cutting each reply after
    // 500 body bytes, all connections spend long spells waiting. That is long enough for a tick to
    // see them all waiting.
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_BUDGET", "2");
    SetEnvironmentVariableA("SWFDL_TEST_RETRY_WAIT_MS", "2500");
    testsupport::ReplyScript cut = fileReply(patternBytes(60000, 4));
    cut.resetAfterBodyBytes = 500;
    server.serve(derivedTarget("v"), cut);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    HWND box = expectMessage("下载未完成，已下载的部分保存在：" + folder.file("v.mp4"), "下载失败",
                             Buttons::ok, BoxIcon::none);
    ASSERT_TRUE(box);
    const std::vector<std::string> seen = log.signals();
    // At least five: the two running signals, the pause, the error and the sleep.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2), running);
    EXPECT_EQ(seen[2], "taskbar paused") << "a tick came while every connection waited";
    EXPECT_EQ(std::vector<std::string>(seen.end() - 2, seen.end()),
              (std::vector<std::string>{"taskbar error", "awake off"}));
    ASSERT_TRUE(answer(box, IDOK));
}

TEST_F(DesktopSignals, ClosingTheWindowMidDownloadClearsEverything) {
    testsupport::ReplyScript slow = fileReply(patternBytes(1048576, 5));
    slow.dripChunk = 4096;
    slow.dripDelay = 500ms;
    server.serve(derivedTarget("v"), slow);
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(prepareDownload("v", "片名"));
    ASSERT_TRUE(click("按钮_开始下载"));
    // 1048576 bytes show as "1Mb" once the total size is known.
    ASSERT_TRUE(waitUntil([&] { return progress().totalSize == "1Mb"; }, 10s));
    // More than three lines means at least one line beyond the two running signals and one more.
    ASSERT_TRUE(waitUntil([&] { return log.lines().size() > running.size() + 1; }, 10s))
        << "a tick has set the bar's value";
    closeWindow();
    EXPECT_EQ(log.signals(), plus(running, {"taskbar none", "awake off"}));
    EXPECT_TRUE(log.valuesInRange());
}

} // namespace
} // namespace flow
