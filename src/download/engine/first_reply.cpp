#include "download/engine/first_reply.h"

#include "download/engine/connection_context.h"
#include "download/engine/engine_texts.h"
#include "download/engine/same_name.h"
#include "download/http/exchange.h"
#include "download/http/file_name.h"
#include "platform/file_system.h"
#include "text/clamped_number.h"

#include <algorithm>
#include <string>
#include <utility>

namespace engine {

using http::LogLevel;

FirstReply::FirstReply(ConnectionContext& task, std::int32_t handle,
                       http::ExchangeObserver& connection, std::function<bool()> askAgain)
    : task_(task), handle_(handle), connection_(connection), askAgain_(std::move(askAgain)) {}

bool FirstReply::beforeRequest() {
    http::Protocol protocol = task_.session().protocol;
    if (protocol != http::Protocol::http && protocol != http::Protocol::https) {
        connection_.failed({FailureKind::protocolNotSupported});
        return false;
    }
    if (task_.resume().mode() == ResumeState::Mode::restarting)
        connection_.log(std::string(text::restartingUnprovable), LogLevel::progress);
    return true;
}

std::optional<http::RangeAsk> FirstReply::firstPartAsk() const {
    const DownloadOptions& options = task_.options();
    if (!options.network.lastingConnections || task_.resume().continuing())
        return std::nullopt;
    const std::int64_t part =
        options.transfer.smallestPart > 0 ? options.transfer.smallestPart : defaultFirstPartBytes;
    return http::RangeAsk{0, part - 1, {}};
}

FirstReplyOutcome FirstReply::settle(bool bodyInHand) {
    bodyInHand_ = bodyInHand;
    if (task_.resume().continuing()) {
        switch (judgeResumeReply()) {
        case ResumeStep::continuePartial:
            return continuePartial();
        case ResumeStep::failed:
            return ended(FirstReplyOutcome::Next::failed);
        case ResumeStep::startAnew:
            break;
        }
    }
    if (!settleFirstPart() || !acceptFirstReply() || !prepareOutputFile())
        return ended(FirstReplyOutcome::Next::failed);
    const int further = static_cast<int>(task_.segments().entries().size()) - 1;
    endFirstEntryWithReply();
    task_.queueStartConnections(further);
    return ended(FirstReplyOutcome::Next::transfer);
}

FirstReplyOutcome FirstReply::ended(FirstReplyOutcome::Next next) {
    return {next, entry_, quietEnd_};
}

//--- Going on with a partial file

// When the server's file is no longer the one the partial file was taken from, the
// download starts anew into the partial file: from this reply when it carries the whole
// file, otherwise from a plain first request.
FirstReply::ResumeStep FirstReply::judgeResumeReply() {
    ResumeState& resume = task_.resume();
    ResumeState::Verdict verdict = resume.judge(task_.session());
    if (verdict == ResumeState::Verdict::sameFile)
        return ResumeStep::continuePartial;
    const bool rangesIgnored = verdict == ResumeState::Verdict::rangesIgnored;
    connection_.log(
        std::string(rangesIgnored ? text::restartingRangesIgnored : text::restartingChangedFile),
        LogLevel::progress);
    resume.restart(rangesIgnored);
    if (verdict == ResumeState::Verdict::askAgain && !askAgain_())
        return ResumeStep::failed;
    return ResumeStep::startAnew;
}

FirstReplyOutcome FirstReply::continuePartial() {
    const ResumeState& resume = task_.resume();
    const PartialFile& partial = resume.partial();
    if (partial.totalSize > task_.options().limits.largestFileSize) {
        connection_.failed({FailureKind::sizeTooLarge});
        return ended(FirstReplyOutcome::Next::failed);
    }
    task_.setTotalSize(partial.totalSize);
    task_.segments().buildResumed(partial.totalSize, partial.present);
    connection_.log(http::fillText(text::continuingFile, {partial.path}), LogLevel::progress);
    task_.announceFile(FileOpening::continued, partial.present, false);
    if (connection_.stopRequested())
        return ended(FirstReplyOutcome::Next::failed);
    // With nothing present, a file that did not reach its size is brought to it.
    if (!task_.file().openPartial(partial.path, partial.totalSize, partial.present.empty())) {
        connection_.failed({FailureKind::partialFileUnusable, 0, partial.path});
        return ended(FirstReplyOutcome::Next::failed);
    }
    task_.fileReady();
    entry_ = task_.segments().entryStartingAt(resume.firstAsk().position);
    if (!entry_ || resume.nothingMissing()) {
        entry_.reset();
        if (task_.markSizeReported())
            task_.raise(DownloadEvent::sizeKnown, handle_, clampedToInt32(partial.totalSize), 0);
        return ended(FirstReplyOutcome::Next::finished);
    }
    task_.segments().assign(*entry_, handle_);
    task_.queueStartConnections(task_.settings().connectionCount - 1);
    return ended(FirstReplyOutcome::Next::transfer);
}

//--- A new download

// A reply to the first part asked for must begin at the file's start and end within the
// part, or its bytes would land elsewhere. One that does not tell the file's size (a
// refused range, a total of "*") is asked again without a range and taken as a plain reply.
bool FirstReply::settleFirstPart() {
    const http::HttpSession& session = task_.session();
    switch (session.rangeAnswer) {
    case http::FirstRangeAnswer::notAsked:
    case http::FirstRangeAnswer::whole:
        return true;
    case http::FirstRangeAnswer::refused:
        return askAgain_();
    case http::FirstRangeAnswer::partial:
        break;
    }
    const std::optional<http::RangeAsk> asked = firstPartAsk();
    const http::ContentRange& range = session.firstRange;
    if (!asked || range.first != 0 || range.last > *asked->last ||
        (range.total >= 0 && range.last >= range.total)) {
        connection_.failed({FailureKind::rangeNotKept});
        return false;
    }
    return range.total >= 0 || askAgain_();
}

// A partial reply ends before the first entry does: the rest of the entry is left to any
// connection, this one's included once it has read its reply to the end.
void FirstReply::endFirstEntryWithReply() {
    const http::HttpSession& session = task_.session();
    if (session.rangeAnswer == http::FirstRangeAnswer::partial && entry_)
        task_.segments().endAt(*entry_, session.firstRange.last + 1);
}

bool FirstReply::acceptFirstReply() {
    std::int64_t size = task_.session().totalSize;
    if (size < 0) {
        task_.setTotalSize(-1);
        connection_.failed({FailureKind::sizeUnknown});
        return false;
    }
    if (size > task_.options().limits.largestFileSize) {
        connection_.failed({FailureKind::sizeTooLarge});
        return false;
    }
    task_.setTotalSize(size);
    int wanted = task_.settings().connectionCount;
    // A body already read whole has nothing left for another connection.
    int count = size < dataBufferSize || wanted <= 1 || bodyInHand_ ? 1 : wanted;
    if (const std::int64_t smallest = task_.options().transfer.smallestPart; smallest > 0)
        count = static_cast<int>(std::clamp<std::int64_t>(size / smallest, 1, count));
    // Every entry holds at least one byte; an empty file still has its one entry.
    count = static_cast<int>(std::clamp<std::int64_t>(size, 1, count));
    task_.segments().build(size, count);
    entry_ = 0;
    task_.segments().assign(0, handle_);
    return true;
}

namespace {

// Bytes a name from outside may take in a folder of folderLength bytes: one folder entry,
// and what the path limit leaves; never so few that only the extension would remain.
std::size_t nameRoom(std::size_t folderLength) {
    constexpr std::size_t shortestName = 32;
    std::size_t room = folderLength < localPathLimit ? localPathLimit - folderLength : 0;
    return std::clamp(room, shortestName, platform::nameLengthLimit);
}

// Checks of a name that another download of the run took between check and creation.
constexpr int sameNameChecks = 4;

} // namespace

bool FirstReply::prepareOutputFile() {
    if (task_.resume().mode() == ResumeState::Mode::restarting)
        return opened(openOutputFile());
    std::string path = task_.localFilePath();
    if (!path.empty() && platform::isPathSeparator(path.back())) {
        const http::HttpSession& session = task_.session();
        const std::string_view requestPath = task_.options().naming.nameWithoutQuery
                                                 ? http::withoutQuery(session.requestPath)
                                                 : std::string_view(session.requestPath);
        path += http::outputFileName(session.dispositionName, requestPath, nameRoom(path.size()));
        task_.setLocalFilePath(path);
    }
    // Downloads that run side by side may choose one name at once: the one that finds the
    // name taken when it creates its file checks it again, as if it had been there before.
    for (int check = 1;; ++check) {
        // A stop that came while event 18 waited for its answer leaves no file behind.
        if (!sameNameCheck() || connection_.stopRequested())
            return false;
        const FileOpen open = openOutputFile();
        if (open != FileOpen::nameTaken || !nameWasFree_ || check == sameNameChecks)
            return opened(open);
    }
}

bool FirstReply::opened(FileOpen open) {
    if (open != FileOpen::opened)
        connection_.failed({FailureKind::fileNotCreated});
    return open == FileOpen::opened;
}

// A new download creates its file; one that starts anew into its partial file (the name is
// its own, so no same-name check) writes over it.
FirstReply::FileOpen FirstReply::openOutputFile() {
    bool restart = task_.resume().mode() == ResumeState::Mode::restarting;
    if (restart)
        task_.setLocalFilePath(task_.resume().partial().path);
    FileOpening opening = FileOpening::created;
    if (restart)
        opening = task_.resume().rangesIgnored() ? FileOpening::restartedWithoutRanges
                                                 : FileOpening::restarted;
    task_.announceFile(opening, {}, !bodyInHand_);
    const std::string path = task_.localFilePath();
    std::int64_t size = task_.session().totalSize;
    const bool isOpen =
        !connection_.stopRequested() &&
        (restart ? task_.file().openPartial(path, size, true) : task_.file().create(path, size));
    if (!isOpen) {
        const bool taken = !restart && platform::pathExists(path);
        return taken ? FileOpen::nameTaken : FileOpen::failed;
    }
    task_.fileReady();
    return FileOpen::opened;
}

bool FirstReply::sameNameCheck() {
    std::string path = task_.localFilePath();
    nameWasFree_ = !platform::pathExists(path);
    if (nameWasFree_)
        return true;
    std::int64_t existing = platform::fileSize(path).value_or(0);
    std::optional<std::int32_t> answer =
        task_.raiseDirect(DownloadEvent::fileExists, handle_, clampedToInt32(existing),
                          clampedToInt32(task_.session().totalSize));
    if (!answer)
        return false; // stopped: the task gives up without asking
    switch (static_cast<FileExistsAnswer>(*answer)) {
    case FileExistsAnswer::renameAutomatically: {
        RenameResult rename = automaticRename(
            path, [](const std::string& candidate) { return platform::pathExists(candidate); });
        if (rename.outcome == RenameOutcome::renamed) {
            nameWasFree_ = true;
            task_.setLocalFilePath(rename.path);
            connection_.log(http::fillText(text::renamedAutomatically, {rename.path}),
                            LogLevel::progress);
            return true;
        }
        if (rename.outcome == RenameOutcome::exhausted)
            connection_.failed({FailureKind::renameLimitReached});
        return false;
    }
    case FileExistsAnswer::giveUp:
        connection_.log(std::string(text::userGaveUp), LogLevel::progress);
        quietEnd_ = {FailureKind::userGaveUp};
        return false;
    case FileExistsAnswer::keepPath:
        connection_.log(http::fillText(text::userKeptName, {task_.localFilePath()}),
                        LogLevel::progress);
        return true;
    }
    return false;
}

} // namespace engine
