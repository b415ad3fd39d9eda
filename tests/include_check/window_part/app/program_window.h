/*
 * Declares openWindow; progress_win.cpp includes this header beside ui/main_window.h.
 */
#pragma once
void openWindow();
