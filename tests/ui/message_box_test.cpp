// showMessageBox: task-modal, without owner, on the calling thread.

#include "window_fixture.h"

#include <atomic>
#include <thread>

namespace ui::testing {
namespace {

// What the watcher saw of the box. found stays false, and the other fields keep these defaults,
// when no box appears within five seconds.
struct SeenBox {
    bool found = false;
    bool owned = true;
    bool onCallingThread = false;
    bool mainWindowEnabled = true;
    std::string caption;
    std::string text;
    bool hasOk = false, hasYes = false, hasNo = false, hasIcon = false;
};

// Returns the first visible window of this process with the dialog class "#32770", the class a
// message box uses, in top-first order. The callback returns FALSE to stop the enumeration at that
// window.
HWND findBoxOfThisProcess() {
    HWND box = nullptr;
    EnumWindows(
        [](HWND w, LPARAM out) WINAPI -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            char className[16] = {};
            GetClassNameA(w, className, sizeof className);
            if (pid == GetCurrentProcessId() && lstrcmpA(className, "#32770") == 0 &&
                IsWindowVisible(w)) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// True when some child is a Static control of icon type that holds an icon handle.
bool hasIconPicture(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[16] = {};
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") == 0 &&
            (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageA(child, STM_GETICON, 0, 0))
            return true;
    }
    return false;
}

// Waits for the box, notes what it shows, then presses `answer`.
SeenBox watchAndAnswer(DWORD callingThread, HWND mainWindow, int answer) {
    SeenBox seen;
    HWND box = nullptr;
    auto end = Clock::now() + milliseconds(5000);
    // Polls every 20 ms for up to five seconds.
    while (!(box = findBoxOfThisProcess()) && Clock::now() < end)
        Sleep(20);
    if (!box)
        return seen;
    Sleep(50); // the text is filled in just after the box shows
    seen.found = true;
    // Everything is read while the box is still up, before the click that closes it.
    seen.owned = GetWindow(box, GW_OWNER) != nullptr;
    seen.onCallingThread = GetWindowThreadProcessId(box, nullptr) == callingThread;
    seen.mainWindowEnabled = IsWindowEnabled(mainWindow);
    seen.caption = controlText(box);
    seen.text = controlText(GetDlgItem(box, 0xFFFF));
    seen.hasOk = GetDlgItem(box, IDOK) != nullptr;
    seen.hasYes = GetDlgItem(box, IDYES) != nullptr;
    seen.hasNo = GetDlgItem(box, IDNO) != nullptr;
    seen.hasIcon = hasIconPicture(box);
    // Posted rather than sent, so the watcher does not wait for the box's own thread to process
    // the click.
    PostMessageA(GetDlgItem(box, answer), BM_CLICK, 0, 0);
    return seen;
}

using MessageBoxes = WindowTest;

TEST_F(MessageBoxes, OnTheWindowThreadTheWindowTakesNoInputUntilAnswered) {
    openWindow();
    SeenBox seen;
    const DWORD windowThread = GetCurrentThreadId();
    // showMessageBox blocks this thread until answered, so a second thread has to find the box and
    // press No.
    std::thread watcher([&] { seen = watchAndAnswer(windowThread, mainHandle(), IDNO); });
    MessageResult result = showMessageBox("文件已存在，是否覆盖？", "提示", MessageButtons::yesNo,
                                          MessageIcon::question);
    watcher.join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(result, MessageResult::no);
    EXPECT_FALSE(seen.owned);
    // Read while the box was up: a box on the window's thread disables the main window, and the
    // last check shows it enabled again afterwards.
    EXPECT_FALSE(seen.mainWindowEnabled);
    EXPECT_EQ(seen.caption, "提示");
    EXPECT_EQ(seen.text, "文件已存在，是否覆盖？");
    EXPECT_TRUE(seen.hasYes && seen.hasNo);
    EXPECT_FALSE(seen.hasOk);
    EXPECT_TRUE(seen.hasIcon);
    EXPECT_TRUE(IsWindowEnabled(mainHandle())) << "usable again";
}

TEST_F(MessageBoxes, OnAnotherThreadTheWindowStaysUsable) {
    openWindow();
    struct Case {
        MessageButtons buttons;
        MessageIcon icon;
        int answer;
        MessageResult expected;
        bool iconShown;
    };
    // Each case gives the buttons, the icon, the button to press, the expected result and whether
    // an icon picture appears. MessageIcon::none must show no icon.
    const Case cases[] = {
        {MessageButtons::ok,    MessageIcon::information, IDOK,  MessageResult::ok,  true },
        {MessageButtons::ok,    MessageIcon::none,        IDOK,  MessageResult::ok,  false},
        {MessageButtons::yesNo, MessageIcon::question,    IDYES, MessageResult::yes, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        MessageResult result{};
        // Atomic because the worker sets it while this thread polls it.
        std::atomic<DWORD> workerThread = 0;
        std::thread worker([&] {
            workerThread = GetCurrentThreadId();
            result = showMessageBox("下载完成", "提示", c.buttons, c.icon);
        });
        SeenBox seen;
        auto end = Clock::now() + milliseconds(5000);
        // Waits for the worker to record its ID, so the watcher can check that the box belongs to
        // that thread.
        while (!workerThread && Clock::now() < end)
            Sleep(5);
        seen = watchAndAnswer(workerThread, mainHandle(), c.answer);
        // result is written by the worker, so it is read only after join.
        worker.join();
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(seen.onCallingThread);
        EXPECT_FALSE(seen.owned);
        // A box on another thread leaves the main window enabled.
        EXPECT_TRUE(seen.mainWindowEnabled);
        EXPECT_EQ(seen.text, "下载完成");
        EXPECT_EQ(seen.hasIcon, c.iconShown);
        EXPECT_EQ(result, c.expected);
    }
}

} // namespace
} // namespace ui::testing
