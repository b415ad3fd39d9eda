#include "app/window_handlers.h"

#include "app/command_line.h"
#include "app/shared_state.h"

namespace {

constexpr int blueScheme = 1;

} // namespace

void onWindowCreated() {
    ui::applyXpStyle(blueScheme);
    std::vector<std::string> arguments = splitCommandLine();
    if (!arguments.empty())
        mainWindow().setText(ui::ControlId::editDownloadLink, arguments.front());
}

ui::WindowHandlers mainWindowHandlers() {
    ui::WindowHandlers handlers;
    handlers.created = onWindowCreated;
    return handlers;
}
