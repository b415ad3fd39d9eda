#pragma once

#include "ui/main_window.h"

// The program's handlers for the events of the main window.
ui::WindowHandlers mainWindowHandlers();

// Created event: switches the skin on and copies the first argument into the hidden box.
void onWindowCreated();
