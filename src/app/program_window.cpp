#include "app/program_window.h"

#include "ui/layout.h"

#include <utility>

namespace {

// Never destroyed: an engine thread may still reach it while the process ends.
ui::MainWindow* theWindow = nullptr;

} // namespace

ui::MainWindow& makeMainWindow(ui::WindowHandlers handlers) {
    if (!theWindow)
        theWindow = new ui::MainWindow(std::move(handlers));
    return *theWindow;
}

ui::MainWindow& mainWindow() {
    return *theWindow;
}

std::optional<std::string> chosenSaveFolder() {
    std::string folder = mainWindow().getText(ui::ControlId::editSavePath);
    if (folder.empty() || folder == ui::controlRow(ui::ControlId::editSavePath).text)
        return std::nullopt;
    return folder;
}
