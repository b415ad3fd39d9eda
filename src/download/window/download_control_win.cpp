#include "download/window/download_control.h"

#include "app/program_window.h"
#include "app/shared_state.h"
#include "download/window/connectivity.h"
#include "download/download_slot.h"
#include "download/http/system_proxy_list.h"
#include "download/window/progress.h"
#include "download/test_settings.h"
#include "links/window/save_folder.h"
#include "links/video_address.h"
#include "platform/desktop_signals.h"
#include "platform/system_proxy.h"
#include "ui/main_window.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using ui::ControlId;

constexpr std::int32_t progressTickMs = 1000;

void showPlainMessage(std::string_view text, std::string_view caption) {
    ui::showMessageBox(text, caption, ui::MessageButtons::ok, ui::MessageIcon::none);
}

// For tests only: SWFDL_TEST_RETRY_BUDGET (retries per connection) and
// SWFDL_TEST_RETRY_WAIT_MS (pause before each) shorten the engine's retries, so that a
// server that keeps failing ends the task in seconds instead of hours. Unset in normal use.
void applyTestRetrySettings(engine::EngineTimings& timings, engine::RetryPolicy& retry) {
    if (std::optional<long> budget = testSettingNumber("SWFDL_TEST_RETRY_BUDGET"))
        retry.budget = static_cast<int>(*budget);
    if (std::optional<std::chrono::milliseconds> wait = testRetryWait())
        timings.retryWait = *wait;
}

// The proxy the user set for Windows, read afresh for every download. Automatic
// configuration (detection on the network, a configuration script) is not followed: a
// fixed proxy set beside it is used, and without one the download goes direct. No proxy
// at all leaves the engine as it was, with its direct requests.
void applySystemProxy(engine::NetworkOptions& network) {
    std::optional<platform::SystemProxyTexts> texts = platform::readSystemProxyTexts();
    if (!texts)
        return;
    http::ProxySettings proxies = http::systemProxySettings(texts->proxyServer, texts->bypassList);
    if (proxies.forHttp || proxies.forHttps)
        network.proxies = std::move(proxies);
}

// For tests only: SWFDL_TEST_DESKTOP_LOG names a file that receives a line for every
// taskbar and sleep signal instead of the system. Unset in normal use.
std::unique_ptr<platform::DesktopSignals> desktopSignals() {
    const char* log = std::getenv("SWFDL_TEST_DESKTOP_LOG");
    if (log && *log)
        return platform::makeRecordedDesktopSignals(log);
    return platform::makeDesktopSignals(mainWindow().handle());
}

DesktopProgress& desktopProgress() {
    SharedState& state = sharedState();
    if (!state.desktop)
        state.desktop = std::make_unique<DesktopProgress>(desktopSignals());
    return *state.desktop;
}

// The engine refused the task: no event will come, so the window goes back to idle here.
void reportRefusedTask() {
    sharedState().desktop->cleared();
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
    engine::EngineTimings timings;
    engine::DownloadOptions options; // the window's defaults, apart from the system proxy
    applyTestRetrySettings(timings, options.retry);
    applySystemProxy(options.network);
    engine::setEngineTimings(*state.downloader, timings);
    engine::setDownloadOptions(*state.downloader, options);
    desktopProgress().started();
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
