/*
 * Runs the program inside an OLE apartment, then runs the exit routines while OLE is still
 * initialized, and returns the program's exit code.
 */
#include "app/exit_routines.h"
#include "app/program_main.h"

#include <windows.h>

#include <ole2.h>

namespace {

// The shell's folder browser needs COM on the user-interface thread.
class ComApartment {
public:
    ComApartment() : initialized_(SUCCEEDED(OleInitialize(nullptr))) {}
    ~ComApartment() {
        if (initialized_)
            OleUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialized_;
};

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int exitCode;
    {
        ComApartment com;
        exitCode = programMain();
        // Inside the block so the routines run before the apartment's destructor calls
        // OleUninitialize.
        programExitList().runAll();
    }
    return exitCode;
}
