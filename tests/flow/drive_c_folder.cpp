#include "flow/drive_c_folder.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace flow {
namespace {

// Lists only the direct entries without "." and "..", sorted. An empty list means the folder is
// empty or the search could not start.
std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Children go first because RemoveDirectoryA removes only an empty folder. A path that does not
// exist is a no-op.
void removeTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        for (const std::string& name : entriesOf(path))
            removeTree(path + "\\" + name);
        RemoveDirectoryA(path.c_str());
        return;
    }
    // Clearing the attributes lets a read-only file be deleted too.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

} // namespace

DriveCFolder::DriveCFolder() {
    // The counter keeps two folders made by one process within the same tick apart.
    static std::atomic<unsigned> counter{0};
    name_ = "swfdl流程" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(GetTickCount()) + "_" + std::to_string(counter++);
    CreateDirectoryA(path().c_str(), nullptr);
}

DriveCFolder::~DriveCFolder() {
    removeTree(path());
}

std::vector<std::string> DriveCFolder::entries() const {
    return entriesOf(path());
}

std::optional<std::string> readWholeFile(const std::string& path) {
    // Sharing read and write lets the file be read while another process still has it open for
    // writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    DWORD got = 0;
    // Stops at end of file, where got is 0, or on a read error, returning what was read so far.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

bool writeWholeFile(const std::string& path, std::string_view content) {
    // CREATE_ALWAYS replaces any existing file, and the write succeeds only if a single WriteFile
    // wrote every byte.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    CloseHandle(file);
    return ok;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace flow
