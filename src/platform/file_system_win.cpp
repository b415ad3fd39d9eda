#include "platform/file_system.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE openForReading(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool canOpenForReading(const std::string& path) {
    HANDLE handle = openForReading(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    HANDLE handle = openForReading(path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    LARGE_INTEGER size{};
    bool known = GetFileSizeEx(handle, &size) != 0;
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace platform
