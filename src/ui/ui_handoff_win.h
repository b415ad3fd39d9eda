#pragma once
// Hands work from any thread to the thread of one window, in call order, with a bounded
// wait, and refuses work once the window is gone.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace ui {

class UiHandoff {
public:
    // The private message that tells the window's thread to run the handed-over work.
    static constexpr UINT runMessage = WM_APP + 1;

    explicit UiHandoff(std::chrono::milliseconds wait);

    // Work is accepted from now on and runs on the thread that owns window.
    void open(HWND window);
    // Drops waiting work; later calls do nothing. On the window's thread.
    void close();

    // True on the window's thread while the window is open.
    [[nodiscard]] bool onWindowThread() const;

    // Runs work on the window's thread: at once when called there, else handed over and
    // waited for at most the bound. True when it ran. Work that is still waiting at the
    // bound runs later when keepIfLate (writes), and is dropped otherwise (reads). Work
    // must own what it uses: a late run may come after the caller has returned.
    bool run(std::function<void()> work, bool keepIfLate);

    // Runs the waiting work in order; on the window's thread, for runMessage.
    void drain();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace ui
