/*
 * Finds the folder-browser dialog of the program's process and drives its tree control with
 * messages sent across processes. waitFor enumerates top-level windows until a visible dialog
 * holding a tree view appears, then waits for the tree's root item. The other methods work on the
 * dialog and tree handles kept from that search. Reading a label needs a buffer inside the
 * program, so label places both the item record and its text there and reads them back.
 * folderOnDriveC walks the tree by expanding items and matching labels, and press ends the dialog.
 */
#include "flow/folder_browser.h"

#include "driver/remote_status_bar.h"

#include <cstring>

namespace flow {
namespace {

using ui::driver::RemoteBlock;
using ui::driver::waitUntil;
using ui::driver::windowText;

// Upper bound for each sent message, so a hung program cannot stall the test.
constexpr UINT sendTimeoutMs = 5000;
// Room for a label in bytes, terminator included; a longer label is cut at this many bytes.
constexpr int labelBytes = 520;

// result starts at 0, so a message that yields nothing reads as 0, which callers take as no item
// or failure.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, sendTimeoutMs, &result);
    return static_cast<LRESULT>(result);
}

struct BrowserSearch {
    DWORD processId;
    HWND dialog = nullptr;
    HWND tree = nullptr;
};

// Stops at the first visible standard dialog of the process that holds a tree view; returning
// FALSE ends EnumWindows, and TRUE moves on to the next window.
BOOL CALLBACK findBrowser(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<BrowserSearch*>(context);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (processId != search->processId || !IsWindowVisible(window) ||
        lstrcmpA(className, "#32770") != 0)
        return TRUE;
    HWND tree = FindWindowExA(window, nullptr, WC_TREEVIEWA, nullptr);
    if (!tree)
        return TRUE;
    search->dialog = window;
    search->tree = tree;
    return FALSE;
}

} // namespace

std::optional<FolderBrowser> FolderBrowser::waitFor(const ui::driver::AppProcess& app,
                                                    milliseconds time) {
    // Only processId is set here; dialog and tree stay null until findBrowser fills them.
    BrowserSearch search{GetProcessId(app.process())};
    waitUntil(
        [&] {
        EnumWindows(findBrowser, reinterpret_cast<LPARAM>(&search));
        return search.dialog != nullptr;
        },
        time);
    if (!search.dialog)
        return std::nullopt;
    FolderBrowser browser(app.process(), search.dialog, search.tree);
    // The tree is filled while the dialog initialises: wait for its first item.
    waitUntil([&] { return browser.root() != nullptr; });
    return browser;
}

std::vector<std::string> FolderBrowser::staticTexts() const {
    std::vector<std::string> texts;
    for (HWND child = GetWindow(dialog_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[16] = {};
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "Static") == 0)
            texts.push_back(windowText(child));
    }
    return texts;
}

HTREEITEM FolderBrowser::root() const {
    return reinterpret_cast<HTREEITEM>(send(tree_, TVM_GETNEXTITEM, TVGN_ROOT, 0));
}

std::string FolderBrowser::label(HTREEITEM item) const {
    // The item record and its text buffer live in the program's memory, one after the other.
    RemoteBlock block(process_, sizeof(TVITEMA) + labelBytes);
    TVITEMA record{};
    record.mask = TVIF_TEXT | TVIF_HANDLE;
    record.hItem = item;
    // The text pointer is an address in the program, right after the record, because the tree
    // control writes the label into its own process's memory.
    record.pszText = static_cast<char*>(block.address()) + sizeof(TVITEMA);
    record.cchTextMax = labelBytes;
    // The record is copied into a zeroed buffer, so the text area starts empty.
    std::vector<char> initial(sizeof(TVITEMA) + labelBytes, '\0');
    std::memcpy(initial.data(), &record, sizeof record);
    if (!block.write(initial.data(), initial.size()) ||
        !send(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(block.address())))
        return {};
    std::vector<char> bytes = block.read();
    // A short read gives an empty label rather than text taken from bytes that were never read.
    if (bytes.size() < initial.size())
        return {};
    const char* text = bytes.data() + sizeof(TVITEMA);
    // strnlen stops at labelBytes, so a label with no terminator in the buffer still ends.
    return std::string(text, strnlen(text, labelBytes));
}

std::vector<HTREEITEM> FolderBrowser::children(HTREEITEM item) const {
    // Expanding first makes the tree list the children of an item not yet opened.
    send(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    std::vector<HTREEITEM> found;
    auto next = [&](UINT which, HTREEITEM from) {
        return reinterpret_cast<HTREEITEM>(
            send(tree_, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(from)));
    };
    // Walks from the first child through each next sibling until the tree returns null.
    for (HTREEITEM child = next(TVGN_CHILD, item); child; child = next(TVGN_NEXT, child))
        found.push_back(child);
    return found;
}

std::vector<std::string> FolderBrowser::childLabels(HTREEITEM item) const {
    std::vector<std::string> labels;
    for (HTREEITEM child : children(item))
        labels.push_back(label(child));
    return labels;
}

// A substring match, so "(C:)" finds a drive label that has other text around it; the first match
// in tree order wins.
HTREEITEM FolderBrowser::child(HTREEITEM item, std::string_view part) const {
    for (HTREEITEM child : children(item))
        if (label(child).find(part) != std::string::npos)
            return child;
    return nullptr;
}

// Example: names {"a"} goes from the root to the child holding 我的电脑, then to the one holding (C:),
// then to the child labelled exactly "a". The names need whole labels; the two fixed steps need
// only part of one.
HTREEITEM FolderBrowser::folderOnDriveC(const std::vector<std::string>& names) const {
    HTREEITEM computer = child(root(), "我的电脑");
    HTREEITEM item = computer ? child(computer, "(C:)") : nullptr;
    for (const std::string& name : names) {
        if (!item)
            return nullptr;
        HTREEITEM named = nullptr;
        // If two labels are equal, the last one found is kept.
        for (HTREEITEM child : children(item))
            if (label(child) == name)
                named = child;
        item = named;
    }
    return item;
}

bool FolderBrowser::select(HTREEITEM item) const {
    // TVGN_CARET makes the item the selection, as a click on it would.
    return send(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != 0;
}

bool FolderBrowser::press(int button) const {
    HWND control = GetDlgItem(dialog_, button);
    if (!control || !IsWindowEnabled(control))
        return false;
    PostMessageA(control, BM_CLICK, 0, 0);
    // True once the dialog is destroyed or hidden; false if it still shows when waitUntil gives
    // up.
    return waitUntil([&] { return !IsWindow(dialog_) || !IsWindowVisible(dialog_); });
}

} // namespace flow
