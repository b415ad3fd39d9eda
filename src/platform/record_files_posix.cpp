#include "platform/record_files.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
// A unique name when the usual temporary name is taken by something else.
constexpr std::string_view uniqueTemporarySuffix = ".XXXXXX.tmp";

// Owns one descriptor; closes it once, on every path.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { close(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool valid() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Closes now; false when the close reported a failure (a write that did not land).
    bool close() {
        if (fd_ < 0)
            return true;
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    int fd_;
};

bool ownSingleName(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

// The record's temporary file, opened for writing and emptied: the usual name when it is
// free or this user's own plain file (one a killed run left), else a new unique name. Never
// through a link and never waiting on a pipe; nothing but a regular file is written.
Descriptor openTemporary(const std::string& path, std::string& temporary) {
    temporary = path + std::string(temporarySuffix);
    Descriptor usual(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat status {};
    // An empty file is not truncated: on ext4 that would make its close write it back at
    // once, and the record's removal then wait for its blocks to be discarded.
    if (usual.valid() && ::fstat(usual.get(), &status) == 0 && ownSingleName(status) &&
        (status.st_size == 0 || ::ftruncate(usual.get(), 0) == 0))
        return usual;
    usual.close();
    temporary = path + std::string(uniqueTemporarySuffix);
    return Descriptor(
        ::mkostemps(temporary.data(), static_cast<int>(temporarySuffix.size()), O_CLOEXEC));
}

bool writeAll(int fd, std::string_view rest) {
    while (!rest.empty()) {
        ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        rest.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Makes the folder's entries (a rename, a new file) durable.
bool flushFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

} // namespace

std::optional<EntryFacts> entryFacts(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    EntryFacts facts;
    facts.regular = S_ISREG(status.st_mode);
    facts.ownSingleName = ownSingleName(status);
    facts.size = static_cast<std::int64_t>(status.st_size);
    facts.writtenNanoseconds =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return facts;
}

std::vector<std::string> folderEntryNames(const std::string& folder) {
    std::vector<std::string> names;
    const std::string opened = folder.empty() ? "/" : folder;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(opened.c_str()), ::closedir);
    if (!directory)
        return names;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    return names;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string text;
    char piece[16384];
    for (;;) {
        ssize_t got = ::read(fd.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(piece, static_cast<std::size_t>(got));
        if (text.size() > limit)
            return text; // the caller refuses it as too large
    }
}

bool replaceFileWhole(const std::string& path, std::string_view text, bool durable) {
    std::string temporary;
    Descriptor fd = openTemporary(path, temporary);
    if (!fd.valid())
        return false;
    // Flushed before the rename and the folder after it: after a power cut the file is
    // either the old one or this one, whole.
    bool written = writeAll(fd.get(), text) && (!durable || ::fsync(fd.get()) == 0);
    written = fd.close() && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        if (durable)
            flushFolderOf(path);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

void removeEntry(const std::string& path) {
    ::unlink(path.c_str());
}

} // namespace platform
