/*
 * Declares probe, whose definition in this download folder calls ui's showWindow.
 */
#pragma once
void probe();
