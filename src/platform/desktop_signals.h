#pragma once
// What the desktop shows of a running download outside the window: the progress on the
// program's taskbar button, and whether the system is kept from falling asleep.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class TaskbarState {
    none,   // no progress on the button
    normal, // receiving: the bar in its usual colour
    paused, // every connection waits to try again
    error,  // the download failed
};

class DesktopSignals {
public:
    virtual ~DesktopSignals() = default;
    virtual void setTaskbarState(TaskbarState state) = 0;
    // How far the button's bar is filled: done of total; total is above 0.
    virtual void setTaskbarValue(std::uint64_t done, std::uint64_t total) = 0;
    // While on, the system does not go to sleep on its own; the screen may still turn off.
    virtual void keepAwake(bool on) = 0;
};

// The system's own signals for the window with this handle (an HWND). Every call may come
// from any thread; a call the system refuses changes nothing and is not reported.
std::unique_ptr<DesktopSignals> makeDesktopSignals(void* window);

// Signals that only append one line per call to the file at path ("taskbar normal",
// "value 10/20", "awake on" ...), for tests that watch the program from outside.
std::unique_ptr<DesktopSignals> makeRecordedDesktopSignals(std::string path);

} // namespace platform
