#include "platform/file_map.h"

#include "platform/reserve_blocks_posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

MappedFile MappedFile::createNew(const std::string& path, std::int64_t size) {
    if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max())
        return {};
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return {};
    MappedFile file;
    if (size == 0) {
        ::close(fd);
        file.open_ = true;
        return file;
    }
    void* view = MAP_FAILED;
    if (reserveBlocks(fd, size) && !viewMappingFails())
        view = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                    0);
    ::close(fd);
    if (view == MAP_FAILED) {
        ::unlink(path.c_str()); // created new just now: nothing else is lost with it
        return {};
    }
    // Every page is written, never read: reading ahead would only fill larger blocks of
    // pages with zeros ahead of the writes that replace them.
    madvise(view, static_cast<std::size_t>(size), MADV_RANDOM);
    file.view_ = static_cast<char*>(view);
    file.size_ = size;
    file.open_ = true;
    return file;
}

namespace {

std::int64_t pageSize() {
    return sysconf(_SC_PAGESIZE);
}

} // namespace

void MappedFile::prepareForWriting(std::int64_t offset, std::int64_t length) {
#ifdef MADV_POPULATE_WRITE
    // One call instead of a page fault for every page the writes touch.
    std::int64_t page = pageSize();
    std::int64_t start = offset / page * page;
    std::int64_t end = std::min(size_, offset + length);
    if (view_ != nullptr && start < end)
        madvise(view_ + start, static_cast<std::size_t>(end - start), MADV_POPULATE_WRITE);
#else
    (void)offset;
    (void)length;
#endif
}

void MappedFile::releaseWritten(std::int64_t offset, std::int64_t length) {
    // Written pages of a shared file mapping stay in the file's cache; dropping them from the
    // process keeps its memory small while a large file arrives.
    std::int64_t page = pageSize();
    std::int64_t start = (offset + page - 1) / page * page;
    std::int64_t end = std::min(size_, offset + length);
    end = end == size_ ? end : end / page * page;
    if (view_ != nullptr && start < end)
        madvise(view_ + start, static_cast<std::size_t>(end - start), MADV_DONTNEED);
}

void MappedFile::release() {
    if (view_ != nullptr)
        munmap(view_, static_cast<std::size_t>(size_));
}

} // namespace platform
