#pragma once
// The shell's file-browser windows, which open in a process of their own.

#include <windows.h>

#include <chrono>
#include <string_view>

namespace flow {

// A shell file-browser window whose caption is caption, once one shows; null otherwise.
HWND waitForShellFolderWindow(std::string_view caption, std::chrono::milliseconds time);

// Whether any shell file-browser window is on the screen.
bool anyShellFolderWindow();

// Closes the window and waits for its process to end, which otherwise keeps the test's
// output open after the test has finished; ends the process when it stays.
bool closeShellWindow(HWND window);

} // namespace flow
