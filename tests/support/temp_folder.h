#pragma once
// A fresh folder for one test's files, removed with its contents at the end.

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder path with a trailing separator, as a local target naming a folder.
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + std::string(name); }

private:
    std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, std::string_view content);
bool fileExists(const std::string& path);
// Names of the entries of a folder, sorted.
std::string listFolder(const std::string& path);

// Empty when both are equal, else where they first differ (sizes included), for test messages
// that do not print megabytes.
std::string firstDifference(std::string_view actual, std::string_view expected);
// The same for the content of the file at path.
std::string fileDifference(const std::string& path, std::string_view expected);

// At most length bytes of a file from offset on; fewer at its end, none past it.
std::string readFileAt(const std::string& path, std::int64_t offset, std::size_t length);

// Bytes that differ from position to position, so that misplaced data shows.
std::string patternBytes(std::size_t size, unsigned seed = 1);

} // namespace testsupport
