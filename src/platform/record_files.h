#pragma once
// The file calls behind the records kept beside partial files: looking at a folder's
// entries without following links, reading a small file, and replacing one so that it is
// always whole. Only the command-line tool keeps records, so only POSIX implements them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the folder entry itself says (a link is not followed).
struct EntryFacts {
    bool regular = false;
    // A regular file of this user with no second name: nothing planted in a shared folder,
    // and no second name of someone else's file.
    bool ownSingleName = false;
    std::int64_t size = 0;
    std::int64_t writtenNanoseconds = 0; // the last change of its content, since 1970
};

// The entry's facts, or nothing when there is none.
[[nodiscard]] std::optional<EntryFacts> entryFacts(const std::string& path);

// The names in folder ("" is the root), without "." and ".."; none when it cannot be read.
[[nodiscard]] std::vector<std::string> folderEntryNames(const std::string& folder);

// The content of a regular file, never through a link and never blocking on a pipe; it
// stops soon after limit bytes, so that a longer text shows it is too long.
[[nodiscard]] std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

// Replaces the file at path with text: written to a temporary file (path + ".tmp" when that
// is free or this user's single-named file, else a new unique name), then renamed over the
// old one, so that the file is always whole. Durable: the temporary file is flushed before
// the rename and the folder after it, so that the file survives a power cut.
[[nodiscard]] bool replaceFileWhole(const std::string& path, std::string_view text, bool durable);

// Removes the entry; nothing when there is none.
void removeEntry(const std::string& path);

} // namespace platform
