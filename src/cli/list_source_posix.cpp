#include "cli/list_source_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t largestListBytes = 16 * 1024 * 1024;

// Closes the file it opened; standard input stays open.
class ListFile {
public:
    explicit ListFile(const std::string& source)
        : fd_(source == "-" ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC)),
          owned_(source != "-") {}
    ~ListFile() {
        if (owned_ && fd_ >= 0)
            ::close(fd_);
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;
    [[nodiscard]] int fd() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

ListText failed(int error) {
    return {std::nullopt, std::strerror(error)};
}

} // namespace

ListText readListText(const std::string& source) {
    const ListFile file(source);
    if (file.fd() < 0)
        return failed(errno);
    struct stat info {};
    if (::fstat(file.fd(), &info) == 0 && S_ISDIR(info.st_mode))
        return failed(EISDIR);
    std::string text;
    char piece[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd(), piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno);
        if (got == 0)
            return {std::move(text), {}};
        text.append(piece, static_cast<std::size_t>(got));
        if (text.size() > largestListBytes)
            return failed(EFBIG);
    }
}
