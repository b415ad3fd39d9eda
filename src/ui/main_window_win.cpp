/*
 * Implements MainWindow on Win32. load registers the class, creates the top-level window with the
 * shared MainWindowState as its creation parameter, builds the controls, opens the cross-thread
 * handoff, raises created and shows the window. The window procedure recovers that state from the
 * user data and routes messages to onMessage, which turns clicks and ticks into WindowHandlers
 * callbacks, drains handed-off work and restores focus like a dialog. onDestroy clears the handle,
 * after which operations do nothing, and posts the quit that ends the loop.
 */
#include "ui/main_window.h"

#include "ui/caption.h"
#include "ui/controls_win.h"
#include "ui/layout.h"
#include "ui/main_window_impl_win.h"
#include "ui/resource_ids.h"
#include "ui/window_keys_win.h"

#include <commctrl.h>

#include <string>

namespace ui {
namespace {

// A fixed dialog frame with a title bar, the system menu and a minimise box.
constexpr DWORD windowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD windowExtendedStyle = WS_EX_APPWINDOW; // its own taskbar button

// The timer uses 时钟1's control number as its ID, and WM_TIMER is matched against the same value.
constexpr UINT_PTR timerId = static_cast<UINT_PTR>(ControlId::timer1);

HICON loadProgramIcon(int sizeMetricX, int sizeMetricY) {
    return static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(SWFDL_ICON_ID),
                                         IMAGE_ICON, GetSystemMetrics(sizeMetricX),
                                         GetSystemMetrics(sizeMetricY), LR_SHARED));
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The state pointer given to CreateWindowExA arrives in lpCreateParams and is stored on the
    // first creation message; messages before it read null user data and go to DefWindowProcA.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* impl = reinterpret_cast<MainWindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Cleared on the last message the window receives, so nothing afterwards reaches the state.
    if (message == WM_NCDESTROY)
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    // impl->window stays null until load stores the handle after CreateWindowExA returns, and
    // becomes null again in onDestroy, so creation-time and post-destroy messages get default
    // handling.
    if (!impl || !impl->window)
        return DefWindowProcA(window, message, wParam, lParam);
    return impl->onMessage(message, wParam, lParam);
}

bool registerWindowClass() {
    std::string className(mainWindowClassName);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = loadProgramIcon(SM_CXICON, SM_CYICON);
    windowClass.hIconSm = loadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className.c_str();
    // An already registered class counts as success, so a later load in the same process still
    // works.
    return RegisterClassExA(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void setIcons(HWND window) {
    SendMessageA(window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(loadProgramIcon(SM_CXICON, SM_CYICON)));
    SendMessageA(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(loadProgramIcon(SM_CXSMICON, SM_CYSMICON)));
}

bool isEditBox(HWND control) {
    char className[16] = {};
    GetClassNameA(control, className, sizeof className);
    return lstrcmpiA(className, "Edit") == 0;
}

HWND createMainWindow(MainWindowState* state) {
    // Centred on the whole primary display, not its work area.
    int left = (GetSystemMetrics(SM_CXSCREEN) - windowOuterWidth) / 2;
    // With the left edge computed the same way, a 1920 by 1080 screen puts the outer frame at
    // (727, 435).
    int top = (GetSystemMetrics(SM_CYSCREEN) - windowOuterHeight) / 2;
    std::string className(mainWindowClassName);
    return CreateWindowExA(windowExtendedStyle, className.c_str(), windowCaption().c_str(),
                           windowStyle, left, top, windowOuterWidth, windowOuterHeight, nullptr,
                           nullptr, GetModuleHandleA(nullptr), state);
}

} // namespace

MainWindow::MainWindow(WindowHandlers handlers, std::chrono::milliseconds crossThreadWait)
    : impl_(std::make_unique<Impl>(std::move(handlers), crossThreadWait)) {}

MainWindow::~MainWindow() {
    // Only when DestroyWindow succeeds, because its WM_DESTROY runs onDestroy, which posts
    // WM_QUIT.
    if (impl_->window && IsWindow(impl_->window) && DestroyWindow(impl_->window)) {
        // The quit message belongs to this window's loop, which is not running.
        MSG quit;
        PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    impl_->handoff.close();
}

bool MainWindow::load() {
    if (impl_->loaded)
        return false;
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!registerWindowClass())
        return false;
    // While building is set, onDestroy posts no quit message, so a window destroyed during
    // construction leaves nothing for a later loop.
    impl_->building = true;
    HWND window = createMainWindow(impl_.get());
    if (!window) {
        impl_->building = false;
        return false;
    }
    impl_->window = window;
    if (!createControls(window)) {
        DestroyWindow(window);
        impl_->building = false;
        return false;
    }
    setIcons(window);
    // Opened only once every control exists, so work handed off from other threads runs against a
    // complete window.
    impl_->handoff.open(window);
    impl_->loaded = true;
    impl_->building = false;
    if (impl_->handlers.created)
        impl_->handlers.created();
    if (!impl_->window)
        return true; // the created handler closed it; the loop will end at once
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // If the created handler left the focus outside the window, the first control along the tab
    // order gets it.
    if (!IsChild(window, GetFocus()))
        moveFocusAlongTabOrder(window, false);
    return true;
}

void MainWindow::runMessageLoop() {
    if (!impl_->loaded)
        return;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Window keys get the first look at each message; one they report as handled is neither
        // translated nor dispatched.
        if (impl_->window && handleWindowKey(impl_->window, msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void* MainWindow::handle() const {
    return impl_->window;
}

void MainWindowState::onButtonClicked(ControlId button) {
    const std::function<void()>* handler = nullptr;
    switch (button) {
    case ControlId::buttonChooseFolder:
        handler = &handlers.chooseFolderClicked;
        break;
    case ControlId::buttonStartDownload:
        handler = &handlers.startDownloadClicked;
        break;
    case ControlId::buttonOpenFolder:
        handler = &handlers.openFolderClicked;
        break;
    default:
        return;
    }
    // An empty std::function is skipped, so a handler left unset makes the click do nothing.
    if (*handler)
        (*handler)();
}

// Like a dialog: the control that had the focus gets it back, else the first one.
void MainWindowState::onActivate(WPARAM wParam) {
    // Only a focused control inside this window is remembered; focus elsewhere clears the record.
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        focusWhenDeactivated = IsChild(window, focus) ? focus : nullptr;
        return;
    }
    if (HIWORD(wParam))
        return; // minimised
    // A remembered control that has since been disabled is not refocused; the tab order is used
    // instead when nothing inside has focus.
    if (focusWhenDeactivated && IsWindowEnabled(focusWhenDeactivated))
        SetFocus(focusWhenDeactivated);
    else if (!IsChild(window, GetFocus()))
        moveFocusAlongTabOrder(window, false);
}

void MainWindowState::onDestroy() {
    // The handoff is closed first so no queued work runs against the dying window; then the timer
    // is killed and its period reset to stopped.
    handoff.close();
    KillTimer(window, timerId);
    timerPeriod = 0;
    window = nullptr;
    // load destroys a half-built window while building is set; no quit message is posted then.
    if (!building)
        PostQuitMessage(0);
}

LRESULT MainWindowState::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case UiHandoff::runMessage:
        handoff.drain();
        return 0;
    case WM_COMMAND:
        // lParam is the sending control's handle; zero means a menu or accelerator command, which
        // is ignored.
        if (HIWORD(wParam) != BN_CLICKED || !lParam)
            break;
        onButtonClicked(static_cast<ControlId>(LOWORD(wParam)));
        return 0;
    case WM_TIMER:
        if (wParam != timerId)
            break;
        if (handlers.timerTicked)
            handlers.timerTicked();
        return 0;
    case WM_SIZE:
        dockStatusBar(window);
        break;
    case WM_CTLCOLORSTATIC:
        // A disabled box keeps the white of the others; only its text is greyed.
        if (!isEditBox(reinterpret_cast<HWND>(lParam)))
            break;
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_ACTIVATE:
        onActivate(wParam);
        return 0; // DefWindowProc would give the focus to the window itself
    case WM_HELP:
        return TRUE; // no help
    case WM_DESTROY:
        onDestroy();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace ui
