#pragma once
// A folder directly under C:\ for one test, reachable in the folder browser's tree, with
// file helpers that take paths in the program's code page as the program itself does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flow {

class DriveCFolder {
public:
    DriveCFolder();  // a fresh folder with a name no other run uses
    ~DriveCFolder(); // removes it with everything in it
    DriveCFolder(const DriveCFolder&) = delete;
    DriveCFolder& operator=(const DriveCFolder&) = delete;

    const std::string& name() const { return name_; }
    std::string path() const { return "C:\\" + name_; }
    std::string file(std::string_view fileName) const {
        return path() + "\\" + std::string(fileName);
    }
    // The names in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string name_;
};

// The whole file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
bool writeWholeFile(const std::string& path, std::string_view content);
bool pathExists(const std::string& path);

} // namespace flow
