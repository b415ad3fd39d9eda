/*
 * Connects the main window's events to the download, progress and folder handlers. On creation it
 * applies a style and puts the first command-line argument into the download-link box.
 */
#include "app/window_handlers.h"

#include "app/command_line.h"
#include "app/program_window.h"
#include "download/window/download_control.h"
#include "download/window/progress.h"
#include "folder/window/open_save_folder.h"
#include "links/window/save_folder.h"

namespace {

constexpr int blueScheme = 1;

} // namespace

void onWindowCreated() {
    ui::applyXpStyle(blueScheme);
    std::vector<std::string> arguments = splitCommandLine();
    // splitCommandLine drops the program path, so front() is the first real argument; with none,
    // the box keeps its text.
    if (!arguments.empty())
        mainWindow().setText(ui::ControlId::editDownloadLink, arguments.front());
}

ui::WindowHandlers mainWindowHandlers() {
    ui::WindowHandlers handlers;
    handlers.created = onWindowCreated;
    handlers.chooseFolderClicked = chooseSaveFolder;
    handlers.startDownloadClicked = startDownload;
    handlers.openFolderClicked = openSaveFolder;
    handlers.timerTicked = showProgress;
    return handlers;
}
