#include "app/shared_state.h"

#include "app/window_handlers.h"
#include "ui/main_window.h"

SharedState& sharedState() {
    // Never destroyed, for the same reason as the window: engine threads may outlive main.
    static SharedState* state = new SharedState;
    return *state;
}

ui::MainWindow& mainWindow() {
    // Never destroyed: an engine thread may still reach it while the process ends.
    static ui::MainWindow* window = new ui::MainWindow(mainWindowHandlers());
    return *window;
}

void initSharedState() {
    SharedState& state = sharedState();
    state.downloader = std::make_unique<Download>();
    state.taskParam = std::make_unique<TaskParam>(makeStartupTaskParam());
}
