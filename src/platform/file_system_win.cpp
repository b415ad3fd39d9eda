/*
 * Answers the file system questions through the ANSI file calls: a handle is opened only to test
 * readability, and otherwise only attributes are read, so nothing is opened.
 */
#include "platform/file_system.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE openForReading(const std::string& path) {
    // Sharing read, write and delete keeps a file that another process holds open from being
    // refused on a sharing conflict.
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

// Attributes only: opening a named pipe or a device of that name could wait or fail.
bool pathExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return std::nullopt;
    // The size comes in two 32-bit halves: high 1 and low 16 give 4294967312.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool isPathSeparator(char c) {
    return c == '\\' || c == '/';
}

NameEncoding nameEncoding() {
    return NameEncoding::gbk;
}

} // namespace platform
