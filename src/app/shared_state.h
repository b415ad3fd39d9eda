#pragma once
// The program's shared state: each item exists once and lives for the whole run.

#include "download/download.h"
#include "download/task_param.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class MainWindow;
}

struct SharedState {
    std::unique_ptr<Download> downloader;  // created by initSharedState
    std::unique_ptr<TaskParam> taskParam;  // created by initSharedState
    std::int32_t linkValid = 0;
    std::string saveTarget;     // chosen folder plus a backslash
    std::string videoAddress;   // direct address of the video being fetched
    std::string engineFilePath; // where the engine writes the current download
    double totalBytes = 0;
};

SharedState& sharedState();

// The main window; it lives until the process ends, so that engine threads still running
// at shut-down find an object whose operations do nothing.
ui::MainWindow& mainWindow();

// Creates downloader (empty) and taskParam (start-up values).
void initSharedState();
