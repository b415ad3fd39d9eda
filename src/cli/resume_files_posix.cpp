#include "cli/resume_files_posix.h"

#include "cli/cli_texts.h"
#include "download/resume_record.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
// A unique name when the usual temporary name is taken by something else.
constexpr std::string_view uniqueTemporarySuffix = ".XXXXXX.tmp";

struct FoundRecord {
    engine::PartialFile partial;
    timespec written{};
    std::string name;
};

// The whole content of a regular file of at most resumeRecordSizeLimit bytes; never
// through a link, never blocking on a pipe.
std::optional<std::string> readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    std::string text;
    char piece[16384];
    for (;;) {
        ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(piece, static_cast<std::size_t>(got));
        if (text.size() > resumeRecordSizeLimit)
            return text; // the parser refuses it as too large
    }
}

// A record that claims nothing yet may have come before its file reached its size (the run
// ended while the blocks were reserved); the engine then brings the file to size.
bool sizeFits(const ResumeRecord& record, std::int64_t fileSize) {
    return record.totalSize > 0 &&
           (fileSize == record.totalSize ||
            (record.present.empty() && fileSize < record.totalSize));
}

// Only what this user made and nobody else can reach under another name is continued: a
// record or file planted in a shared folder, or a second name of someone's file, never is.
bool ownPlainFile(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1;
}

std::string note(std::string_view reason, const std::string& recordPath) {
    return std::string(recordUnusableText) + "（" + std::string(reason) + "）：" + recordPath;
}

bool isRecordName(std::string_view name) {
    return name.size() > resumeRecordSuffix.size() && name.ends_with(resumeRecordSuffix);
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The partial file of a record that reads well and names the address; a note when the
// record is of no use.
std::optional<FoundRecord> usableRecord(const std::string& folder, const std::string& name,
                                        const std::string& address,
                                        std::vector<std::string>& notes) {
    const std::string recordPath = folder + "/" + name;
    struct stat recordStatus {};
    if (::lstat(recordPath.c_str(), &recordStatus) != 0 || !S_ISREG(recordStatus.st_mode))
        return std::nullopt;
    std::optional<std::string> text = readSmallFile(recordPath);
    ParsedRecord parsed = text ? parseResumeRecord(*text) : ParsedRecord{};
    if (!parsed.record) {
        std::string_view reason =
            text ? recordFaultText(parsed.fault) : std::string_view(recordUnreadableText);
        notes.push_back(note(reason, recordPath));
        return std::nullopt;
    }
    if (parsed.record->address != address)
        return std::nullopt;
    FoundRecord found;
    found.partial.path = recordPath.substr(0, recordPath.size() - resumeRecordSuffix.size());
    const std::string partialName = name.substr(0, name.size() - resumeRecordSuffix.size());
    if (parsed.record->fileName != partialName) {
        notes.push_back(note(recordNamesOtherFileText, recordPath));
        return std::nullopt;
    }
    struct stat partialStatus {};
    const bool partialExists = ::lstat(found.partial.path.c_str(), &partialStatus) == 0;
    if (partialExists && (!ownPlainFile(recordStatus) || !ownPlainFile(partialStatus))) {
        notes.push_back(note(notOwnPlainFileText, recordPath));
        return std::nullopt;
    }
    if (!partialExists || !sizeFits(*parsed.record, partialStatus.st_size)) {
        notes.push_back(note(partialFileMismatchText, recordPath));
        return std::nullopt;
    }
    found.partial.totalSize = parsed.record->totalSize;
    found.partial.entityTag = parsed.record->entityTag;
    found.partial.lastModified = parsed.record->lastModified;
    found.partial.present = parsed.record->present;
    found.written = recordStatus.st_mtim;
    found.name = name;
    return found;
}

} // namespace

ResumeChoice findPartialFile(const std::string& folder, const std::string& address) {
    ResumeChoice choice;
    const std::string opened = folder.empty() ? "/" : folder;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(opened.c_str()), ::closedir);
    if (!directory)
        return choice;
    std::optional<FoundRecord> best;
    while (const dirent* entry = ::readdir(directory.get())) {
        std::string name = entry->d_name;
        if (!isRecordName(name))
            continue;
        std::optional<FoundRecord> found = usableRecord(folder, name, address, choice.notes);
        if (found && (!best || later(found->written, best->written) ||
                      (!later(best->written, found->written) && found->name < best->name)))
            best = std::move(found);
    }
    if (best)
        choice.partial = std::move(best->partial);
    return choice;
}

std::string recordPathOf(const std::string& partialPath) {
    return partialPath + std::string(resumeRecordSuffix);
}

namespace {

// The record's temporary file, opened for writing and emptied: the usual name when it is
// free or this user's own plain file (one a killed run left), else a new unique name. Never
// through a link and never waiting on a pipe; nothing but a regular file is written.
int openTemporary(const std::string& path, std::string& temporary) {
    temporary = path + std::string(temporarySuffix);
    int fd = ::open(temporary.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && ownPlainFile(status) && ::ftruncate(fd, 0) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    temporary = path + std::string(uniqueTemporarySuffix);
    return ::mkostemps(temporary.data(), static_cast<int>(temporarySuffix.size()), O_CLOEXEC);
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
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

} // namespace

bool writeRecordFile(const std::string& path, const std::string& text, bool durable) {
    std::string temporary;
    int fd = openTemporary(path, temporary);
    if (fd < 0)
        return false;
    // Flushed before the rename and the folder after it: after a power cut the record is
    // either the old one or this one, whole.
    bool written = writeAll(fd, text) && (!durable || ::fsync(fd) == 0);
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        if (durable)
            flushFolderOf(path);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

void removeRecordFile(const std::string& path) {
    ::unlink(path.c_str());
}
