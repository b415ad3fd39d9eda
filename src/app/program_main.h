#pragma once

// Exit code when the main window cannot be created.
inline constexpr int startupFailedExitCode = -1;

// Builds the shared state and the window, runs the message loop until the window is gone.
// Returns 0, or startupFailedExitCode after reporting that the window could not be built.
int programMain();

// The exit routine: stops a running transfer and releases the shared state.
void onProgramExit();
