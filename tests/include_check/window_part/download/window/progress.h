/*
 * Declares onEvent, which app's handleTick calls and progress_win.cpp defines.
 */
#pragma once
void onEvent();
