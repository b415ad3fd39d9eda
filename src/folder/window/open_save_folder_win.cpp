#include "folder/window/open_save_folder.h"

#include "app/program_window.h"
#include "ui/main_window.h"

#include <windows.h>

#include <shellapi.h>

void openSaveFolder() {
    std::optional<std::string> folder = chosenSaveFolder();
    if (!folder) {
        constexpr const char* message = "不能打开空路径";
        ui::showMessageBox(message, message, ui::MessageButtons::ok, ui::MessageIcon::information);
        return;
    }
    // Only the folder is opened: starting anything else by path would run whatever program
    // happened to stand there.
    ShellExecuteA(nullptr, "open", folder->c_str(), nullptr, "", SW_SHOWNORMAL);
}
