/*
 * Defines openWindow, which is declared in the app header of the same name.
 */
#include "app/program_window.h"

void openWindow() {}
