/*
 * Defines probe under download by including ui/main_window.h and calling its showWindow.
 */
#include "download/connectivity.h"

#include "ui/main_window.h"

void probe() {
    showWindow();
}
