#pragma once
// The program's shared state: each item exists once and lives for the whole run.

#include "download/desktop_progress.h"
#include "download/download.h"
#include "download/task_param.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct SharedState {
    std::unique_ptr<Download> downloader; // created by initSharedState
    std::unique_ptr<TaskParam> taskParam; // created by initSharedState
    // The taskbar button and the system's sleep; made at the first start, when the window
    // has its handle, and kept to the end of the process like the window.
    std::unique_ptr<DesktopProgress> desktop;
    std::int32_t linkValid = 0;
    std::string saveTarget;             // chosen folder plus a backslash
    std::string videoAddress;           // direct address of the video being fetched
    std::string engineFilePath;         // where the engine writes the current download
    std::atomic<double> totalBytes = 0; // written by the engine's thread, read by the ticks

    // The engine's threads reach videoAddress and engineFilePath while the user may start
    // the next download or close the program; this lock keeps those texts whole.
    std::mutex textLock;
    // Set when the current task has reported its size and file (event 3).
    std::atomic<bool> taskHasFile = false;
    // Set while the window waits for the end of a task; ticks outside it draw nothing.
    std::atomic<bool> downloading = false;
    // Set by the exit routine: from then on engine events touch nothing.
    std::atomic<bool> ending = false;
};

SharedState& sharedState();

// Creates downloader (empty) and taskParam (start-up values).
void initSharedState();
