#include "download/download_control.h"

#include "app/program_window.h"
#include "app/shared_state.h"
#include "download/connectivity.h"
#include "download/download_slot.h"
#include "download/progress.h"
#include "links/save_folder.h"
#include "links/video_address.h"
#include "ui/main_window.h"

#include <chrono>
#include <cstdlib>
#include <optional>

namespace {

using ui::ControlId;

constexpr std::int32_t progressTickMs = 1000;

void showPlainMessage(std::string_view text, std::string_view caption) {
    ui::showMessageBox(text, caption, ui::MessageButtons::ok, ui::MessageIcon::none);
}

// A whole number of at least 0 from the environment, or nothing.
std::optional<long> environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

// For tests only: SWFDL_TEST_RETRY_BUDGET (retries per connection) and
// SWFDL_TEST_RETRY_WAIT_MS (pause before each) shorten the engine's retries, so that a
// server that keeps failing ends the task in seconds instead of hours. Unset in normal use.
void applyTestRetrySettings(Download& downloader) {
    std::optional<long> budget = environmentNumber("SWFDL_TEST_RETRY_BUDGET");
    std::optional<long> wait = environmentNumber("SWFDL_TEST_RETRY_WAIT_MS");
    if (!budget && !wait)
        return;
    engine::EngineTimings timings;
    if (budget)
        timings.retryBudget = static_cast<int>(*budget);
    if (wait)
        timings.retryWait = std::chrono::milliseconds(*wait);
    engine::setEngineTimings(downloader, timings);
}

// The engine refused the task: no event will come, so the window goes back to idle here.
void reportRefusedTask() {
    returnWindowToIdle();
    showPlainMessage("下载任务无法启动，请稍后重试", "下载失败");
}

} // namespace

void resolveVideoAddress() {
    std::string address = deriveVideoAddress(mainWindow().getText(ControlId::editShareLink));
    std::lock_guard lock(sharedState().textLock);
    sharedState().videoAddress = std::move(address);
}

bool beginTask() {
    SharedState& state = sharedState();
    TaskParam& param = *state.taskParam;
    setPerDownloadValues(param, onDownloadEvent);
    mainWindow().setTimerPeriod(ControlId::timer1, progressTickMs);
    {
        std::lock_guard lock(state.textLock);
        param.address = state.videoAddress;
    }
    param.localTarget = state.saveTarget;
    state.taskHasFile = false;
    state.downloading = true;
    applyTestRetrySettings(*state.downloader);
    return addTask(*state.downloader, param);
}

void startDownload() {
    if (!chosenSaveFolder()) {
        chooseSaveFolder();
        return;
    }
    if (mainWindow().getText(ControlId::editFileName).empty()) {
        showPlainMessage("请输入文件名！", "文件命名");
        mainWindow().setFocus(ControlId::editFileName);
        return;
    }
    if (!isConnectedToInternet()) {
        showPlainMessage("当前网络无法下载或无网络", "网络错误");
        return;
    }
    resolveVideoAddress();
    // Disabled before the engine can answer, so that an early end enables it again last.
    mainWindow().setEnabled(ControlId::buttonStartDownload, false);
    if (!beginTask())
        reportRefusedTask();
}
