/*
 * Defines onEvent by including app/program_window.h and ui/main_window.h and then calling
 * showWindow.
 */
#include "download/window/progress.h"

#include "app/program_window.h"
#include "ui/main_window.h"

void onEvent() {
    showWindow();
}
