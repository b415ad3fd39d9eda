// A file layer put under the built tool with LD_PRELOAD by the power-cut test. The tool's
// files behave as always; beside them the layer keeps what a disk would be sure to hold if
// the power went now: a file's bytes as they stood at its latest fsync or fdatasync, and
// the folder's names as they stood at the folder's latest fsync. The test rebuilds the
// folder from that after the cut, worst case first.
//
//   SWFDL_CUT_FOLDER  the folder to follow (absolute, no trailing '/')
//   SWFDL_CUT_SHADOW  where the durable state goes: "<inode>" per flushed file, "names"
//   SWFDL_CUT_AT      optional "rename:N" or "flush:N": the process dies (SIGKILL) right
//                     after the N-th rename or flush of the whole process returns
//
// The layer's own writes go to the shadow folder through the real calls, each put in place
// by a rename, so that a cut in the middle of one leaves the state before it.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FlushCall = int (*)(int);
using RenameCall = int (*)(const char*, const char*);
using RenameAtCall = int (*)(int, const char*, int, const char*, unsigned);

template <typename Call> Call realCall(const char* name) {
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

struct Layer {
    std::string folder;
    std::string shadow;
    std::string cutKind;
    long cutAt = 0;
    std::atomic<long> renames{0};
    std::atomic<long> flushes{0};
    std::mutex lock;
    RenameCall rename = realCall<RenameCall>("rename");

    Layer() {
        const char* folderText = std::getenv("SWFDL_CUT_FOLDER");
        const char* shadowText = std::getenv("SWFDL_CUT_SHADOW");
        folder = folderText ? folderText : "";
        shadow = shadowText ? shadowText : "";
        if (const char* at = std::getenv("SWFDL_CUT_AT")) {
            const char* colon = std::strchr(at, ':');
            if (colon) {
                cutKind.assign(at, colon);
                cutAt = std::atol(colon + 1);
            }
        }
    }
    bool active() const { return !folder.empty() && !shadow.empty(); }
};

Layer& layer() {
    static Layer instance;
    return instance;
}

std::string pathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Writes text to the shadow file name through a temporary one and a rename.
void putInShadow(const std::string& name, const std::string& text) {
    Layer& l = layer();
    const std::string temporary = l.shadow + "/." + name + ".part";
    int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t count = ::write(out, text.data() + done, text.size() - done);
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    ::close(out);
    l.rename(temporary.c_str(), (l.shadow + "/" + name).c_str());
}

// The file's bytes, now durable.
void keepContent(int fd, const struct stat& status) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    int in = ::open(link, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count =
            ::pread(in, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count <= 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    ::close(in);
    bytes.resize(done);
    putInShadow(std::to_string(status.st_ino), bytes);
}

// The folder's names, now durable: one "<inode> <name>" line each.
void keepNames() {
    Layer& l = layer();
    DIR* directory = ::opendir(l.folder.c_str());
    if (!directory)
        return;
    std::string names;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names += std::to_string(entry->d_ino) + " " + name + "\n";
    }
    ::closedir(directory);
    putInShadow("names", names);
}

void afterFlush(int fd) {
    Layer& l = layer();
    if (!l.active())
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        std::lock_guard guard(l.lock);
        const std::string path = pathOf(fd);
        if (S_ISDIR(status.st_mode) && path == l.folder)
            keepNames();
        else if (S_ISREG(status.st_mode) && path.rfind(l.folder + "/", 0) == 0)
            keepContent(fd, status);
    }
    if (l.cutKind == "flush" && ++l.flushes == l.cutAt)
        ::kill(::getpid(), SIGKILL);
}

void afterRename() {
    Layer& l = layer();
    if (l.active() && l.cutKind == "rename" && ++l.renames == l.cutAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

extern "C" {

int fsync(int fd) {
    static FlushCall real = realCall<FlushCall>("fsync");
    int result = real(fd);
    int saved = errno;
    if (result == 0)
        afterFlush(fd);
    errno = saved;
    return result;
}

int fdatasync(int fd) {
    static FlushCall real = realCall<FlushCall>("fdatasync");
    int result = real(fd);
    int saved = errno;
    if (result == 0)
        afterFlush(fd);
    errno = saved;
    return result;
}

int rename(const char* from, const char* to) {
    int result = layer().rename(from, to);
    int saved = errno;
    afterRename();
    errno = saved;
    return result;
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static RenameAtCall real = realCall<RenameAtCall>("renameat2");
    int result = real(fromFolder, from, toFolder, to, flags);
    int saved = errno;
    afterRename();
    errno = saved;
    return result;
}

} // extern "C"
