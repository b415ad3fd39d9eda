/*
 * Makes a uniquely named folder under the system temporary directory, removes it with everything
 * in it on destruction, and offers small file helpers for tests that report failure by empty or
 * false results rather than by exceptions. The comparison helpers reduce a mismatch to the two
 * sizes and the first differing offset, and patternBytes makes reproducible position-dependent
 * content.
 */
#include "support/temp_folder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string uniqueName() {
    // The steady clock tick plus a process-wide counter keeps names apart when two folders are
    // made within one tick, even from different threads.
    static std::atomic<unsigned> counter{0};
    auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    return "swfdl-test-" + std::to_string(clock) + "-" + std::to_string(counter++);
}

} // namespace

TempFolder::TempFolder() {
    std::error_code error;
    // Errors go into error_code and are not reported; if the folder cannot be made, path_ still
    // names it and later file writes fail instead.
    fs::path folder = fs::temp_directory_path(error) / uniqueName();
    fs::create_directories(folder, error);
    path_ = folder.string() + static_cast<char>(fs::path::preferred_separator);
}

TempFolder::~TempFolder() {
    std::error_code error;
    fs::remove_all(fs::path(path_), error);
}

std::string readFile(const std::string& path) {
    std::ifstream in(fs::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(fs::path(path), std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

std::string listFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields no entries, so the result is empty.
    for (const auto& entry : fs::directory_iterator(fs::path(path), error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::ostringstream joined;
    for (std::size_t i = 0; i < names.size(); ++i)
        joined << (i ? " " : "") << names[i];
    return joined.str();
}

std::string firstDifference(std::string_view actual, std::string_view expected) {
    std::size_t common = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    // "abcd" against "abXd" stops at 2; "ab" against "abc" also stops at 2 but reports sizes 2 and
    // 3.
    while (at < common && actual[at] == expected[at])
        ++at;
    if (at == common && actual.size() == expected.size())
        return {};
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at);
}

std::string fileDifference(const std::string& path, std::string_view expected) {
    return firstDifference(readFile(path), expected);
}

std::string readFileAt(const std::string& path, std::int64_t offset, std::size_t length) {
    std::ifstream in(fs::path(path), std::ios::binary);
    std::string bytes(length, '\0');
    if (!in.seekg(static_cast<std::streamoff>(offset)))
        return {};
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // gcount trims the buffer to what was actually read, so a read that reaches the end of the
    // file returns fewer bytes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string patternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Each byte is the top 8 bits of the next state, so the same size and seed always give the
    // same bytes.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

} // namespace testsupport
