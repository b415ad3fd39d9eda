#include "download/resume/partial_file_record.h"

#include "platform/record_files.h"

#include <mutex>

namespace {

struct FoundRecord {
    engine::PartialFile partial;
    std::int64_t written = 0;
    std::string name;
};

bool isRecordName(std::string_view name) {
    return name.size() > resumeRecordSuffix.size() && name.ends_with(resumeRecordSuffix);
}

// A record that claims nothing yet may have come before its file reached its size (the run
// ended while the blocks were reserved); the engine then brings the file to size.
bool sizeFits(const ResumeRecord& record, std::int64_t fileSize) {
    return record.totalSize > 0 && (fileSize == record.totalSize ||
                                    (record.present.empty() && fileSize < record.totalSize));
}

bool better(const FoundRecord& found, const std::optional<FoundRecord>& best) {
    return !best || found.written > best->written ||
           (found.written == best->written && found.name < best->name);
}

// The partial file of a record that reads well and names the address; a note in passedOver
// when the record is of no use.
std::optional<FoundRecord> usableRecord(const std::string& folder, const std::string& name,
                                        const std::string& address,
                                        std::vector<PassedOverRecord>& passedOver) {
    const std::string recordPath = folder + "/" + name;
    const std::optional<platform::EntryFacts> recordFacts = platform::entryFacts(recordPath);
    if (!recordFacts || !recordFacts->regular)
        return std::nullopt;
    const std::optional<std::string> text =
        platform::readSmallFile(recordPath, resumeRecordSizeLimit);
    const ParsedRecord parsed = text ? parseResumeRecord(*text) : ParsedRecord{};
    if (!parsed.record) {
        passedOver.push_back({recordPath,
                              text ? RecordProblem::malformed : RecordProblem::unreadable,
                              parsed.fault});
        return std::nullopt;
    }
    const ResumeRecord& record = *parsed.record;
    if (record.address != address)
        return std::nullopt;
    const std::string partialName = name.substr(0, name.size() - resumeRecordSuffix.size());
    if (record.fileName != partialName) {
        passedOver.push_back({recordPath, RecordProblem::namesOtherFile});
        return std::nullopt;
    }
    FoundRecord found;
    found.partial.path = folder + "/" + partialName;
    const std::optional<platform::EntryFacts> partialFacts =
        platform::entryFacts(found.partial.path);
    if (partialFacts && (!recordFacts->ownSingleName || !partialFacts->ownSingleName)) {
        passedOver.push_back({recordPath, RecordProblem::notOwnPlainFile});
        return std::nullopt;
    }
    if (!partialFacts || !sizeFits(record, partialFacts->size)) {
        passedOver.push_back({recordPath, RecordProblem::partialFileMismatch});
        return std::nullopt;
    }
    found.partial.totalSize = record.totalSize;
    found.partial.entityTag = record.entityTag;
    found.partial.lastModified = record.lastModified;
    found.partial.present = record.present;
    found.written = recordFacts->writtenNanoseconds;
    found.name = name;
    return found;
}

// The record's text for the partial file as the engine sees it. A validator that would
// break the record's lines is left out of it.
std::optional<std::string> recordText(const std::string& address,
                                      const engine::PartialFile& state) {
    ResumeRecord record{address,         state.totalSize,
                        state.entityTag, state.lastModified,
                        state.present,   state.path.substr(state.path.find_last_of('/') + 1)};
    const auto breaks = [](const std::string& text) {
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    };
    if (breaks(record.entityTag))
        record.entityTag.clear();
    if (breaks(record.lastModified))
        record.lastModified.clear();
    return composeResumeRecord(record);
}

} // namespace

// Shared with the keeper, which the engine may call after the object is gone.
struct PartialFileRecord::Written {
    std::string address;
    std::mutex lock;
    std::optional<std::string> path; // under lock: the record written last
};

ResumeChoice PartialFileRecord::choose(const std::string& folder, const std::string& address) {
    ResumeChoice choice;
    std::optional<FoundRecord> best;
    for (const std::string& name : platform::folderEntryNames(folder)) {
        if (!isRecordName(name))
            continue;
        std::optional<FoundRecord> found = usableRecord(folder, name, address, choice.passedOver);
        if (found && better(*found, best))
            best = std::move(found);
    }
    if (best)
        choice.partial = std::move(best->partial);
    return choice;
}

std::string PartialFileRecord::pathFor(const std::string& partialPath) {
    return partialPath + std::string(resumeRecordSuffix);
}

PartialFileRecord::PartialFileRecord(std::string address, std::optional<std::string> continuedPath)
    : written_(std::make_shared<Written>()), continuedPath_(std::move(continuedPath)) {
    written_->address = std::move(address);
}

engine::ResumePlan::RecordKeeper PartialFileRecord::keeper() const {
    return [written = written_](const engine::PartialFile& state, bool durable) {
        const std::optional<std::string> text = recordText(written->address, state);
        const std::string path = pathFor(state.path);
        if (!text || !platform::replaceFileWhole(path, *text, durable))
            return;
        std::lock_guard guard(written->lock);
        written->path = path;
    };
}

std::optional<std::string> PartialFileRecord::settle(bool fileCreated, bool complete) {
    std::optional<std::string> path;
    {
        std::lock_guard guard(written_->lock);
        path = written_->path;
    }
    if (continuedPath_) {
        // A continued download that failed before the engine took up its file still has
        // the record it went on from.
        if (!path)
            path = pathFor(*continuedPath_);
    } else if (!fileCreated && path) {
        platform::removeEntry(*path);
        path.reset();
    }
    // The record goes before the file is moved: a complete file without it is only a file,
    // while a record without its file would be passed over with a note.
    if (complete && path) {
        platform::removeEntry(*path);
        path.reset();
    }
    return path;
}
