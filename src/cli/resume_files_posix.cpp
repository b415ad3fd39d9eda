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
        notes.push_back(std::string(recordUnusableText) + "（" + std::string(reason) + "）：" +
                        recordPath);
        return std::nullopt;
    }
    if (parsed.record->address != address)
        return std::nullopt;
    FoundRecord found;
    found.partial.path = recordPath.substr(0, recordPath.size() - resumeRecordSuffix.size());
    struct stat partialStatus {};
    if (::lstat(found.partial.path.c_str(), &partialStatus) != 0 ||
        !S_ISREG(partialStatus.st_mode) || !sizeFits(*parsed.record, partialStatus.st_size)) {
        notes.push_back(std::string(recordUnusableText) + "（" +
                        std::string(partialFileMismatchText) + "）：" + recordPath);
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

bool writeRecordFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + std::string(temporarySuffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    0644);
    if (fd < 0)
        return false;
    std::string_view rest = text;
    bool written = true;
    while (written && !rest.empty()) {
        ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            rest.remove_prefix(static_cast<std::size_t>(count));
    }
    // The data the record claims sits in the page cache already; the flush keeps the
    // record itself whole should the machine, not just the process, stop.
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

void removeRecordFile(const std::string& path) {
    ::unlink(path.c_str());
}
