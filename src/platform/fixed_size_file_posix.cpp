#include "platform/fixed_size_file.h"

#include "platform/reserve_blocks_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Received data is written with pwrite from the connection's buffer: one copy into the
// file's cache, no page faults on fresh pages and nothing mapped that would need dropping.
struct FixedSizeFile::State {
    int fd = -1;
    std::int64_t size = 0;
    ~State() {
        if (fd >= 0)
            ::close(fd);
    }
};

FixedSizeFile::FixedSizeFile() = default;
FixedSizeFile::~FixedSizeFile() = default;
FixedSizeFile::FixedSizeFile(FixedSizeFile&& other) noexcept = default;
FixedSizeFile& FixedSizeFile::operator=(FixedSizeFile&& other) noexcept = default;

FixedSizeFile FixedSizeFile::create(const std::string& path, std::int64_t size) {
    FixedSizeFile file;
    if (size < 0 || size > std::numeric_limits<off_t>::max())
        return file;
    auto state = std::make_unique<State>();
    state->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (state->fd < 0)
        return file;
    state->size = size;
    if (!reserveBlocks(state->fd, size)) {
        // Created new by this call, so nothing else is lost with it.
        state.reset();
        ::unlink(path.c_str());
        return file;
    }
    file.state_ = std::move(state);
    return file;
}

FixedSizeFile FixedSizeFile::openExisting(const std::string& path, std::int64_t size, bool resize) {
    FixedSizeFile file;
    if (size < 0 || size > std::numeric_limits<off_t>::max())
        return file;
    auto state = std::make_unique<State>();
    // Never through a link: a planted one would send the data outside the folder.
    state->fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    // Nor a file of another user, nor one with a second name: that one may be anyone's.
    if (state->fd < 0 || ::fstat(state->fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != ::geteuid() || status.st_nlink != 1)
        return file;
    if (status.st_size != size) {
        if (!resize || ::ftruncate(state->fd, static_cast<off_t>(size)) != 0)
            return file;
    }
    if (resize && !reserveBlocks(state->fd, size))
        return file;
    state->size = size;
    file.state_ = std::move(state);
    return file;
}

std::int64_t FixedSizeFile::size() const {
    return state_ ? state_->size : 0;
}

bool FixedSizeFile::writeAt(std::int64_t position, std::string_view bytes) {
    if (!state_)
        return false;
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(state_->fd, bytes.data(), bytes.size(), position);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        position += written;
    }
    return true;
}

bool FixedSizeFile::flush() {
    return state_ && ::fdatasync(state_->fd) == 0;
}

void FixedSizeFile::close() {
    state_.reset();
}

} // namespace platform
