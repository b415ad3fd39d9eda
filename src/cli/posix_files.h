#pragma once
// The completion's file operations on POSIX paths.

#include "download/completion.h"

class PosixFiles : public CompletionFiles {
public:
    bool exists(const std::string& path) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    bool removeFile(const std::string& path) override;
    bool moveFile(const std::string& from, const std::string& to) override;
};

// Whether path names a folder.
[[nodiscard]] bool isFolder(const std::string& path);
