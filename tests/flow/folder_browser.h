#pragma once
// The shell's folder browser of another process, driven through its folder tree as a user
// would click through it (this browser shows no edit field to type a path into).

#include "driver/app_process.h"

#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flow {

using ui::driver::milliseconds;

class FolderBrowser {
public:
    // The browser of the process once it shows; nothing when none shows within the time.
    static std::optional<FolderBrowser> waitFor(const ui::driver::AppProcess& app,
                                                milliseconds time = milliseconds(10000));

    HWND dialog() const { return dialog_; }
    // The texts of the dialog's static controls (the instruction among them).
    std::vector<std::string> staticTexts() const;

    HTREEITEM root() const;
    std::string label(HTREEITEM item) const;
    // Opens the item and lists its children.
    std::vector<HTREEITEM> children(HTREEITEM item) const;
    std::vector<std::string> childLabels(HTREEITEM item) const;
    // Opens the item and finds the child whose label holds part; null when none does.
    HTREEITEM child(HTREEITEM item, std::string_view part) const;
    // Walks from the desktop through the computer and drive C: to the folder path below
    // C:\ (one whole name per level); null when a step is missing.
    HTREEITEM folderOnDriveC(const std::vector<std::string>& names) const;

    bool select(HTREEITEM item) const;
    // Presses OK or Cancel and waits until the browser has gone.
    [[nodiscard]] bool press(int button) const;

private:
    FolderBrowser(HANDLE process, HWND dialog, HWND tree)
        : process_(process), dialog_(dialog), tree_(tree) {}
    HANDLE process_;
    HWND dialog_;
    HWND tree_;
};

} // namespace flow
