#include "folder/open_save_folder.h"

#include "app/shared_state.h"
#include "ui/main_window.h"
#include "ui/layout.h"

#include <windows.h>

#include <shellapi.h>

void openSaveFolder() {
    std::string folder = mainWindow().getText(ui::ControlId::editSavePath);
    if (folder.empty() || folder == ui::controlRow(ui::ControlId::editSavePath).text) {
        constexpr const char* message = "不能打开空路径";
        ui::showMessageBox(message, message, ui::MessageButtons::ok, ui::MessageIcon::information);
        return;
    }
    // Only the folder is opened: starting anything else by path would run whatever program
    // happened to stand there.
    ShellExecuteA(nullptr, "open", folder.c_str(), nullptr, "", SW_SHOWNORMAL);
}
