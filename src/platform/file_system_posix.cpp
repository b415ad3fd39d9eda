#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool canOpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<std::int64_t> fileSize(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    bool known = fstat(fd, &status) == 0;
    ::close(fd);
    if (!known)
        return std::nullopt;
    return static_cast<std::int64_t>(status.st_size);
}

bool isPathSeparator(char c) {
    return c == '/';
}

} // namespace platform
