/*
 * Creates a unique temporary file and puts its path in this process's environment, which programs
 * started afterwards inherit. text reads the whole file back, and clear empties it between runs.
 */
#include "driver/exit_log.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace ui::driver {

ExitLog::ExitLog() {
    char folder[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    if (GetTempPathA(MAX_PATH, folder) && GetTempFileNameA(folder, "swx", 0, file))
        path_ = file;
    SetEnvironmentVariableA("SWFDL_TEST_EXIT_LOG", path_.c_str());
}

ExitLog::~ExitLog() {
    SetEnvironmentVariableA("SWFDL_TEST_EXIT_LOG", nullptr);
    if (!path_.empty())
        DeleteFileA(path_.c_str());
}

std::string ExitLog::text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ExitLog::clear() const {
    std::ofstream(path_, std::ios::trunc).close();
}

} // namespace ui::driver
