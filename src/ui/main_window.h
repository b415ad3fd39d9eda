#pragma once
// The program's one window and the operations the handlers use on it.

#include "ui/control_id.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

// The events of the window that reach the program, all on the user-interface thread.
struct WindowHandlers {
    std::function<void()> created; // after all controls exist, before the window shows
    std::function<void()> chooseFolderClicked;
    std::function<void()> startDownloadClicked;
    std::function<void()> openFolderClicked;
    std::function<void()> timerTicked;
};

enum class MessageButtons { ok, yesNo };
enum class MessageIcon { none, question, information };
enum class MessageResult : int { ok = 1, yes = 6, no = 7 };

// The window operations may be called from any thread. Calls from other threads are
// handed to the user-interface thread and keep their order; they never wait on it without
// a bound, and do nothing (reading as empty or 0) once the window is gone. A write that
// is still waiting at the bound is applied later, in order; a read then gives empty or 0.
// The object itself must outlive every caller.
inline constexpr std::chrono::milliseconds defaultCrossThreadWait{5000};

class MainWindow {
public:
    explicit MainWindow(WindowHandlers handlers,
                        std::chrono::milliseconds crossThreadWait = defaultCrossThreadWait);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Builds the window and its controls, raises `created`, then shows the window centred
    // on the primary screen. False when the window cannot be created.
    [[nodiscard]] bool load();

    // Dispatches the user-interface thread's messages until the window has been destroyed.
    void runMessageLoop();

    // The window's handle (an HWND); null before load and after the window is gone. On the
    // user-interface thread.
    [[nodiscard]] void* handle() const;

    std::string getText(ControlId box) const;
    void setText(ControlId box, std::string_view text);
    void setEnabled(ControlId control, bool enabled);
    void setFocus(ControlId control);
    // Negative counts as 0; the current period changes nothing; 0 stops; else restarts.
    void setTimerPeriod(ControlId timer, std::int32_t milliseconds);
    std::int32_t getProgressPosition(ControlId bar) const;
    // Stores the value clamped to 0..32767; the bar draws it clamped to 0..100.
    void setProgressPosition(ControlId bar, std::int32_t position);
    // Parts 0 to 7; any other number is ignored.
    void setPartText(ControlId statusBar, std::int32_t part, std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A task-modal system message box without an owner, on the calling thread.
MessageResult showMessageBox(std::string_view text, std::string_view caption,
                             MessageButtons buttons, MessageIcon icon);

// Switches the XP-look skin of the calling (user-interface) thread: 1 blue, 2 olive green,
// 3 silver; any other value switches it off.
void applyXpStyle(int scheme);

} // namespace ui
