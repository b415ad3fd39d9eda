#pragma once
// The few questions the engine asks the file system, with paths in the system's narrow
// encoding (the ANSI code page on Windows, UTF-8 elsewhere).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether a file of this path can be opened for reading.
bool canOpenForReading(const std::string& path);

// The size of the file of this path, or nothing when it cannot be opened.
std::optional<std::int64_t> fileSize(const std::string& path);

// Whether c separates folders in a path: '\\' and '/' on Windows, '/' elsewhere. A local
// target that ends in a separator names a folder.
bool isPathSeparator(char c);

// Position of the last separator in path, or npos.
std::size_t lastPathSeparator(std::string_view path);

} // namespace platform
