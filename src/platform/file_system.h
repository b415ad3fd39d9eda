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

// Whether anything at all (file, folder, pipe, device, link) has this path. Never opens
// it, so never blocks.
bool pathExists(const std::string& path);

// The size of the file of this path, or nothing when it does not exist. Never opens it.
std::optional<std::int64_t> fileSize(const std::string& path);

// Whether c separates folders in a path: '\\' and '/' on Windows, '/' elsewhere. A local
// target that ends in a separator names a folder.
bool isPathSeparator(char c);

// Position of the last separator in path, or npos.
std::size_t lastPathSeparator(std::string_view path);

// How narrow names encode characters: GBK on Windows (a byte from 0x81 leads a two-byte
// character whose second byte may be '\\' or '|'), UTF-8 elsewhere.
enum class NameEncoding { gbk, utf8 };
NameEncoding nameEncoding();

// Longest name, in bytes, that one folder entry may have.
inline constexpr std::size_t nameLengthLimit = 255;

// Byte length of the character that starts at offset (offset < text.size()): a complete,
// well-formed multi-byte character counts whole; any other byte counts 1.
std::size_t characterLength(std::string_view text, std::size_t offset, NameEncoding encoding);

} // namespace platform
