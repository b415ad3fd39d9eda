/*
 * A cli main that includes download/window/progress.h and calls its onEvent.
 */
#include "download/window/progress.h"

int main() {
    onEvent();
}
