/*
 * Detects Wine on Windows builds by whether ntdll exports wine_get_version; other builds always
 * report false.
 */
#include "support/wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

bool runningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

} // namespace testsupport
