#include "links/window/save_folder.h"

#include "app/program_window.h"
#include "app/shared_state.h"
#include "links/share_link.h"
#include "ui/main_window.h"

#include <windows.h>

#include <shlobj.h>

namespace {

using ui::ControlId;

// The shell's folder browser; empty when cancelled or when the item has no file-system path.
std::string browseForFolder() {
    BROWSEINFOA info{};
    info.hwndOwner = GetActiveWindow();
    info.pidlRoot = nullptr; // the desktop
    info.lpszTitle = "请选择您要保存的位置";
    // Folders only, and virtual ones (the computer, the network) stay choosable: they have
    // no file-system path, so choosing one changes nothing.
    info.ulFlags = BIF_EDITBOX;
    PIDLIST_ABSOLUTE item = SHBrowseForFolderA(&info);
    if (!item)
        return {};
    char path[MAX_PATH] = {};
    bool hasPath = SHGetPathFromIDListA(item, path);
    CoTaskMemFree(item);
    return hasPath ? std::string(path) : std::string();
}

} // namespace

void checkShareLink() {
    SharedState& state = sharedState();
    ShareLinkVerdict verdict = judgeShareLink(mainWindow().getText(ControlId::editShareLink));
    if (verdict == ShareLinkVerdict::accepted) {
        state.linkValid = 1;
        return;
    }
    state.linkValid = 0;
    ShareLinkMessage message = shareLinkMessage(verdict);
    ui::showMessageBox(message.text, message.caption, ui::MessageButtons::ok,
                       message.informationIcon ? ui::MessageIcon::information
                                               : ui::MessageIcon::none);
    mainWindow().setFocus(ControlId::editShareLink);
}

void chooseSaveFolder() {
    checkShareLink();
    if (sharedState().linkValid == 0)
        return;
    std::string folder = browseForFolder();
    if (folder.empty())
        return;
    mainWindow().setText(ControlId::editSavePath, folder);
    sharedState().saveTarget = folder + "\\";
}
