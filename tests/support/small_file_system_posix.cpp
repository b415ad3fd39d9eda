#include "support/small_file_system_posix.h"

#include <sys/mount.h>

namespace testsupport {

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("swfdl-test", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // Lazily, so that a file a failing test left open cannot keep the mount alive.
    if (mounted_)
        umount2(folder_.path().c_str(), MNT_DETACH);
}

} // namespace testsupport
