#pragma once
// The records beside partial files in the save folder: finding the one to go on with, and
// writing and removing them.

#include "download/engine/resume_plan.h"

#include <optional>
#include <string>
#include <vector>

// What -c found in the folder for an address: the partial file to continue, if any, and
// one note for each record that had to be passed over, for the user.
struct ResumeChoice {
    std::optional<engine::PartialFile> partial;
    std::vector<std::string> notes;
};

// Looks at every "*.swfdl" record in folder (folder without trailing '/'). A record counts
// when it reads well, names address and sits beside a regular file (not a link) of its
// size (or smaller, while the record claims nothing); of several, the latest written wins.
[[nodiscard]] ResumeChoice findPartialFile(const std::string& folder, const std::string& address);

// The record's path for a partial file.
[[nodiscard]] std::string recordPathOf(const std::string& partialPath);

// Replaces the record at path with text: written to a temporary file (path + ".tmp" when
// that is free or this user's plain file), then renamed over the old one, so that the
// record is always whole. Durable: the temporary file is flushed before the rename and the
// folder after it, so that the record survives a power cut.
[[nodiscard]] bool writeRecordFile(const std::string& path, const std::string& text,
                                   bool durable = true);

void removeRecordFile(const std::string& path);
