/*
 * Declares showWindow, the ui function that probe under download calls.
 */
#pragma once
void showWindow();
