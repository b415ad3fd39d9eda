/*
 * An app source that includes download/window/progress.h and calls onEvent from handleTick.
 */
#include "download/window/progress.h"

void handleTick() {
    onEvent();
}
