/*
 * Declares showWindow, the ui function that onEvent under download/window calls.
 */
#pragma once
void showWindow();
