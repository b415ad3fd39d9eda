#pragma once
// Continuing a partial file: what is known of it (its path, size, the server's validators
// and the byte ranges already in it), and how the engine tells its keeper about the file.
// Set on a download object through setResumePlan.

#include "download/engine/byte_ranges.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A partial file as its record describes it, or as the engine sees it while it runs.
struct PartialFile {
    std::string path;
    std::int64_t totalSize = 0;
    std::string entityTag;          // the server's ETag, as sent; empty when none
    std::string lastModified;       // the server's Last-Modified, as sent; empty when none
    std::vector<ByteRange> present; // sorted, disjoint: bytes known to be in the file
};

// Whether the partial file's validators can show the server's file to be the one its bytes
// came from: a strong ETag or a Last-Modified date. Without, the file is written anew.
[[nodiscard]] bool canProveSameFile(const PartialFile& partial);

// How the output file is opened.
enum class FileOpening {
    created,   // a new download
    continued, // the partial file goes on from where it was
    restarted, // the server's file changed: the partial file is overwritten from 0
    // The server answered the range with its whole file, unchanged by its validators and
    // size: it cannot continue, so the partial file is overwritten from 0.
    restartedWithoutRanges,
};

// Whether the partial file is written anew from its first byte.
[[nodiscard]] constexpr bool restartsPartialFile(FileOpening opening) {
    return opening == FileOpening::restarted || opening == FileOpening::restartedWithoutRanges;
}

// Set through setResumePlan before addTask; used by the next task only.
struct ResumePlan {
    // The file to continue; none for a new download.
    std::optional<PartialFile> partial;
    // Called on the first connection's thread right before the output file is opened, with
    // what the file will hold (nothing yet, or what is continued). Empty: no calls.
    using FileAnnouncer = std::function<void(const PartialFile& state, FileOpening opening)>;
    FileAnnouncer announceFile;
    // Writes the record of state; durable asks for a record that survives a power cut
    // before the call returns. Every range it is given is durable: noted before the output
    // file was flushed. Called, claiming nothing, right before a new file is created (not
    // durable: a killed run then leaves no partial file that -c does not know), and, durable,
    // before a restart writes over the partial file; then off the connections' and the task
    // thread's way about every recordPeriod while the ranges grow (the first about
    // recordPeriod after the file is opened), and once more when a task that did not
    // complete ends. Empty: no record.
    using RecordKeeper = std::function<void(const PartialFile& state, bool durable)>;
    RecordKeeper keepRecord;
};

} // namespace engine
