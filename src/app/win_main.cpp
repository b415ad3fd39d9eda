#include "app/exit_routines.h"
#include "app/program_main.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int exitCode = programMain();
    programExitList().runAll();
    return exitCode;
}
