#include "download/window/progress.h"

#include "app/program_window.h"
#include "app/shared_state.h"
#include "download/completion.h"
#include "download/download_events.h"
#include "download/progress_figures.h"
#include "text/clamped_number.h"
#include "ui/main_window.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

using ui::ControlId;

enum StatusPart : std::int32_t {
    totalSizePart = 1,
    downloadedPart = 3,
    speedPart = 5,
    percentPart = 7,
};

void setPart(std::int32_t part, const std::string& text) {
    mainWindow().setPartText(ControlId::statusBar1, part, text);
}

// Value parts 1, 3, 5 and 7 empty, in that order, then the bar at 0.
void clearProgressDisplay() {
    for (std::int32_t part : {totalSizePart, downloadedPart, speedPart, percentPart})
        setPart(part, "");
    mainWindow().setProgressPosition(ControlId::progressBar1, 0);
}

// File operations of the completion on the Windows file system.
class WindowsCompletionFiles : public CompletionFiles {
public:
    bool exists(const std::string& path) override {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return false;
        FindClose(search);
        return true;
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        auto id = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
            HANDLE file =
                CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return false;
            bool ok = GetFileInformationByHandle(file, &info);
            CloseHandle(file);
            return ok;
        };
        BY_HANDLE_FILE_INFORMATION first{}, second{};
        return id(a, first) && id(b, second) &&
               first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
               first.nFileIndexHigh == second.nFileIndexHigh &&
               first.nFileIndexLow == second.nFileIndexLow;
    }
    bool removeFile(const std::string& path) override { return DeleteFileA(path.c_str()); }
    bool moveFile(const std::string& from, const std::string& to) override {
        return MoveFileA(from.c_str(), to.c_str());
    }
};

std::int32_t askToGoOn() {
    ui::MessageResult answer = ui::showMessageBox(fileExistsQuestion, questionCaption,
                                                  ui::MessageButtons::yesNo, ui::MessageIcon::none);
    return answer == ui::MessageResult::yes
               ? static_cast<std::int32_t>(FileExistsAnswer::renameAutomatically)
               : static_cast<std::int32_t>(FileExistsAnswer::giveUp);
}

// The size comes from the engine rather than the event's argument, which stops at 2 GiB - 1:
// a 64-bit build downloads larger files, and the 32-bit one never gets a larger size.
void recordSizeAndFile() {
    SharedState& state = sharedState();
    std::string path = getLocalFilePath(*state.downloader);
    {
        std::lock_guard lock(state.textLock);
        state.engineFilePath = std::move(path);
    }
    state.taskHasFile = true;
    state.totalBytes = static_cast<double>(getTotalLength(*state.downloader));
    setPart(totalSizePart, totalSizeText(state.totalBytes));
}

SameNameChoice askReplaceOrKeep() {
    ui::MessageResult answer = ui::showMessageBox(
        sameNameQuestion, questionCaption, ui::MessageButtons::yesNo, ui::MessageIcon::question);
    return answer == ui::MessageResult::yes ? SameNameChoice::replace : SameNameChoice::keepBoth;
}

FinishedTask finishedTask(TaskOutcome outcome) {
    SharedState& state = sharedState();
    FinishedTask task;
    task.outcome = outcome;
    if (state.taskHasFile) {
        std::lock_guard lock(state.textLock);
        task.filePath = state.engineFilePath;
    }
    return task;
}

// The final name from the boxes as they read now; none when they name no folder, which is
// also what a window that is already gone answers.
std::optional<FinalName> finalNameFromBoxes() {
    std::optional<std::string> folder = chosenSaveFolder();
    if (!folder)
        return std::nullopt;
    return FinalName{std::move(*folder), mainWindow().getText(ControlId::editFileName), '\\'};
}

void showClosingMessage(const CompletionResult& result, const std::string& finalReason) {
    switch (result.kind) {
    case CompletionKind::atFinalPath:
    case CompletionKind::atNumberedPath:
        ui::showMessageBox("下载完成", "下载完成", ui::MessageButtons::ok,
                           ui::MessageIcon::information);
        return;
    case CompletionKind::notMoved: {
        // Complete, but not at the name asked for: say where it is rather than let an
        // older file of that name pass for the download.
        CompletionMessage message = completionMessage(result);
        ui::showMessageBox(message.text, message.caption, ui::MessageButtons::ok,
                           ui::MessageIcon::information);
        return;
    }
    case CompletionKind::incomplete:
    case CompletionKind::noFile:
        break;
    }
    CompletionMessage message = completionMessage(result, finalReason);
    ui::showMessageBox(message.text, message.caption, ui::MessageButtons::ok,
                       ui::MessageIcon::none);
}

void completeTask(TaskOutcome outcome) {
    SharedState& state = sharedState();
    std::optional<FinalName> name = finalNameFromBoxes();
    WindowsCompletionFiles files;
    // Seeded once with the millisecond clock; every redraw goes on from there.
    CompletionChoices choices{askReplaceOrKeep, seededNameDraw(GetTickCount())};
    CompletionResult result = completeDownload(finishedTask(outcome), name, files, choices);
    if (!name && result.kind == CompletionKind::atFinalPath)
        result.kind = CompletionKind::notMoved; // kept where the engine wrote it
    const std::string finalReason = getFinalReason(*state.downloader);

    returnWindowToIdle();
    if (state.ending)
        return; // the window is gone; nobody is left to read a message
    showClosingMessage(result, finalReason);
}

} // namespace

void returnWindowToIdle() {
    SharedState& state = sharedState();
    state.downloading = false;
    mainWindow().setEnabled(ControlId::buttonStartDownload, true);
    {
        std::lock_guard lock(state.textLock);
        state.videoAddress.clear();
    }
    mainWindow().setTimerPeriod(ControlId::timer1, 0);
    clearProgressDisplay();
}

void showProgress() {
    SharedState& state = sharedState();
    if (!state.downloading)
        return; // a tick that was already due when the download ended
    Download& downloader = *state.downloader;
    setPart(downloadedPart, downloadedText(getDownloadedLength(downloader)));
    setPart(speedPart, speedText(getSpeed(downloader)));
    std::int32_t shown = mainWindow().getProgressPosition(ControlId::progressBar1);
    setPart(percentPart, std::to_string(shown) + "%");
    std::int64_t percent = progressPercent(getDownloadedLength(downloader), state.totalBytes);
    mainWindow().setProgressPosition(ControlId::progressBar1, clampedToInt32(percent));
    if (state.desktop) {
        const bool everyConnectionWaits =
            getRetryWaits(downloader).waiting > 0 && getReceivingConnections(downloader) == 0;
        state.desktop->ticked(getDownloadedLength(downloader), getTotalLength(downloader),
                              everyConnectionWaits);
    }
    // The end of the task may have come while this tick wrote; its clearing can then have
    // run before some of the writes above, so the tick clears after itself.
    if (!state.downloading)
        clearProgressDisplay();
}

std::int32_t onDownloadEvent(std::int32_t type, std::int32_t, std::int32_t, std::int32_t arg4,
                             std::int32_t) {
    if (sharedState().ending) // the program is ending: keep no file the stop would cut short
        return type == static_cast<std::int32_t>(DownloadEvent::fileExists)
                   ? static_cast<std::int32_t>(FileExistsAnswer::giveUp)
                   : 0;
    switch (static_cast<DownloadEvent>(type)) {
    case DownloadEvent::fileExists:
        return askToGoOn();
    case DownloadEvent::sizeKnown:
        recordSizeAndFile();
        return 0;
    case DownloadEvent::taskEnded:
        // Before the closing message, which waits for the user: the button and the sleep
        // tell the end at once. An incomplete task is a failure whatever its file.
        if (sharedState().desktop)
            sharedState().desktop->ended(static_cast<TaskOutcome>(arg4) != TaskOutcome::complete);
        completeTask(static_cast<TaskOutcome>(arg4));
        return 0;
    default:
        return 0;
    }
}
