#include "platform/desktop_signals.h"

#include "platform/thread.h"

#include <windows.h>
#include <shobjidl.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

// COM on the calling thread for as long as the object lives; undone only where it was done.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// The taskbar keeps the progress of each window itself, so a list object made for one call
// on the calling thread serves as well as a kept one, and engine threads may call too.
template <typename Call> void withTaskbarList(Call call) {
    ComApartment apartment;
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
        return;
    if (SUCCEEDED(list->HrInit()))
        call(*list);
    list->Release();
}

TBPFLAG flagOf(TaskbarState state) {
    switch (state) {
    case TaskbarState::normal:
        return TBPF_NORMAL;
    case TaskbarState::paused:
        return TBPF_PAUSED;
    case TaskbarState::error:
        return TBPF_ERROR;
    case TaskbarState::none:
        break;
    }
    return TBPF_NOPROGRESS;
}

// The system's wish to stay awake belongs to the thread that states it and ends with that
// thread. A download starts on the window's thread and ends on an engine thread, so the
// wish is held by a thread of its own that lives exactly as long as it.
class AwakeHolder {
public:
    ~AwakeHolder() { release(); }

    void hold() {
        std::lock_guard guard(lock_);
        if (thread_)
            return;
        released_ = false;
        thread_ = startThread([this] { keepUntilReleased(); });
    }

    void release() {
        std::optional<std::thread> thread;
        {
            std::lock_guard guard(lock_);
            released_ = true;
            thread.swap(thread_);
        }
        wake_.notify_all();
        if (thread && thread->joinable())
            thread->join();
    }

private:
    void keepUntilReleased() {
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        std::unique_lock guard(lock_);
        wake_.wait(guard, [this] { return released_; });
        guard.unlock();
        SetThreadExecutionState(ES_CONTINUOUS);
    }

    std::mutex lock_;
    std::condition_variable wake_;
    bool released_ = false;
    std::optional<std::thread> thread_;
};

class WindowsDesktopSignals : public DesktopSignals {
public:
    explicit WindowsDesktopSignals(HWND window) : window_(window) {}

    void setTaskbarState(TaskbarState state) override {
        withTaskbarList(
            [&](ITaskbarList3& list) { list.SetProgressState(window_, flagOf(state)); });
    }
    void setTaskbarValue(std::uint64_t done, std::uint64_t total) override {
        withTaskbarList([&](ITaskbarList3& list) { list.SetProgressValue(window_, done, total); });
    }
    void keepAwake(bool on) override {
        if (on)
            awake_.hold();
        else
            awake_.release();
    }

private:
    HWND window_;
    AwakeHolder awake_;
};

} // namespace

std::unique_ptr<DesktopSignals> makeDesktopSignals(void* window) {
    return std::make_unique<WindowsDesktopSignals>(static_cast<HWND>(window));
}

} // namespace platform
