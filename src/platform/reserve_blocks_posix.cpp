/*
 * Reserves a file's blocks with posix_fallocate and falls back to ftruncate, which sets the size
 * alone, when the file system cannot reserve.
 */
#include "platform/reserve_blocks_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool reserveBlocks(int fd, std::int64_t size) {
    if (size == 0)
        return true;
    int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (error == 0)
        return true;
    // Any other error, such as a full disk, is a real failure and gets no fallback.
    if (error != EINVAL && error != EOPNOTSUPP)
        return false;
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

} // namespace platform
