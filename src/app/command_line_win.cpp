/*
 * Splits this process's command line, as GetCommandLineA returns it, into arguments.
 */
#include "app/command_line.h"

#include <windows.h>

std::vector<std::string> splitCommandLine() {
    return splitCommandLine(GetCommandLineA());
}
