#pragma once
// The progress display and the end of a download in the main window.

#include <cstdint>

// Tick handler of 时钟1: downloaded amount, speed and percentage in the status bar and the bar.
void showProgress();

// The engine's event routine. Event 18 asks whether to go on (0 yes, 1 no); event 3 records
// the file and the size (read from the engine, which holds sizes past 2 GiB); event 4 moves
// the finished file to its name and makes the window idle. Called on engine threads only;
// returns 0 for every other event.
std::int32_t onDownloadEvent(std::int32_t type, std::int32_t arg2, std::int32_t arg3,
                             std::int32_t arg4, std::int32_t task);

// Start button enabled, ticks stopped, value parts of the status bar empty, bar at 0.
void returnWindowToIdle();
