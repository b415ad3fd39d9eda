/*
 * Hands a screen rectangle to an outside screenshot script through files in SWFDL_SHOT_DIR and
 * blocks until the script marks the picture as taken.
 */
#include "driver/picture.h"

#include "driver/app_process.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace ui::driver {

bool picturesWanted() {
    return std::getenv("SWFDL_SHOT_DIR") != nullptr;
}

// Without SWFDL_SHOT_DIR nothing is written and the result is true; otherwise it waits up to 30 s
// for <name>.done to appear.
bool holdForPicture(std::string_view name, RECT rect) {
    const char* shotFolder = std::getenv("SWFDL_SHOT_DIR");
    if (!shotFolder)
        return true;
    // The folder comes as a Unix path and is mapped onto drive Z: for the Windows file calls.
    std::string base = windowsPathOf(shotFolder) + "\\" + std::string(name);
    {
        std::ofstream out(base + ".rect.part");
        out << rect.left << ' ' << rect.top << ' ' << (rect.right - rect.left) << ' '
            << (rect.bottom - rect.top) << '\n';
    }
    // Renamed when whole, so that the photographer never reads half a line.
    MoveFileExA((base + ".rect.part").c_str(), (base + ".rect").c_str(), MOVEFILE_REPLACE_EXISTING);
    std::string done = base + ".done";
    return waitUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; },
                     milliseconds(30000));
}

} // namespace ui::driver
