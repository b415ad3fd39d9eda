#pragma once
// A file system of a few bytes for one test, to see what a full disk does: a tmpfs of the
// given size mounted on a fresh folder, unmounted at the end. Mounting needs root; where
// it is refused, mounted() is false and the test skips.

#include "support/temp_folder.h"

#include <cstddef>
#include <string>

namespace testsupport {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    // The mount point with a trailing separator.
    const std::string& path() const { return folder_.path(); }

private:
    TempFolder folder_;
    bool mounted_ = false;
};

} // namespace testsupport
