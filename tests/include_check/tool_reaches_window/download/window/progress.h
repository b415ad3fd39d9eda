/*
 * Declares onEvent, the download/window function that the cli main calls.
 */
#pragma once
void onEvent();
