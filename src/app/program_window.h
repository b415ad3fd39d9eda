#pragma once
// The program's one main window, as the handlers reach it. The program's entry creates it
// with its handlers; everything else only finds it here.

#include "ui/main_window.h"

#include <optional>
#include <string>

// Creates the main window with the handlers of its events; called once, by the entry,
// before the window is loaded.
ui::MainWindow& makeMainWindow(ui::WindowHandlers handlers);

// The window made by makeMainWindow. It lives until the process ends, so that engine
// threads still running at shut-down find an object whose operations do nothing.
ui::MainWindow& mainWindow();

// The folder that 编辑框_保存路径 names, or nothing while it is empty or still shows its hint.
std::optional<std::string> chosenSaveFolder();
