/*
 * Lets a test read and change a status bar owned by another process. RemoteBlock allocates
 * read-write memory inside that process and frees it when destroyed. The status-bar functions hand
 * that memory's address to the bar in a message, then copy the block back or fill it beforehand.
 * Every message goes through send with a five-second limit, so a program that stops answering
 * makes a query fail instead of hanging the test.
 */
#include "driver/remote_status_bar.h"

#include <commctrl.h>

#include <algorithm>

namespace ui::driver {
namespace {

constexpr UINT sendTimeoutMs = 5000;

// Nothing when the message failed or timed out; otherwise the bar's answer.
std::optional<LRESULT> send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, sendTimeoutMs, &result))
        return std::nullopt;
    return static_cast<LRESULT>(result);
}

} // namespace

RemoteBlock::RemoteBlock(HANDLE process, size_t size)
    : process_(process),
      address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)),
      size_(size) {}

RemoteBlock::~RemoteBlock() {
    if (address_)
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
}

// Fails when allocation failed, when the data is larger than the block, or on a short write.
bool RemoteBlock::write(const void* data, size_t size) const {
    SIZE_T written = 0;
    return address_ && size <= size_ &&
           WriteProcessMemory(process_, address_, data, size, &written) && written == size;
}

// Reads the whole block. The result is empty on failure and trimmed to the bytes actually read.
std::vector<char> RemoteBlock::read() const {
    std::vector<char> data(size_);
    SIZE_T got = 0;
    if (!address_ || !ReadProcessMemory(process_, address_, data.data(), size_, &got))
        return {};
    data.resize(got);
    return data;
}

std::vector<int> statusPartEdges(HANDLE process, HWND bar) {
    // With a zero count, the parts message answers how many parts there are.
    auto count = send(bar, SB_GETPARTS, 0, 0);
    if (!count || *count <= 0)
        return {};
    RemoteBlock block(process, *count * sizeof(int));
    if (!send(bar, SB_GETPARTS, *count, reinterpret_cast<LPARAM>(block.address())))
        return {};
    std::vector<char> bytes = block.read();
    // Bytes are copied into ints, whole ints only; for example, 8 parts give a 32-byte block and 8
    // edges.
    std::vector<int> edges(bytes.size() / sizeof(int));
    std::copy_n(bytes.data(), edges.size() * sizeof(int), reinterpret_cast<char*>(edges.data()));
    return edges;
}

std::optional<std::string> statusPartText(HANDLE process, HWND bar, int part) {
    auto length = send(bar, SB_GETTEXTLENGTHA, part, 0);
    if (!length)
        return std::nullopt;
    // The length may count characters rather than bytes: room for two bytes each.
    RemoteBlock block(process, 2 * LOWORD(*length) + 2);
    // The block is zeroed first, so the bytes after whatever text the bar writes are zero.
    if (!block.write(std::string(2 * LOWORD(*length) + 2, '\0').data(), 2 * LOWORD(*length) + 2) ||
        !send(bar, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(block.address())))
        return std::nullopt;
    std::vector<char> bytes = block.read();
    // Cut at the first zero byte. A failed read gives an empty string rather than nothing.
    return std::string(bytes.data(), std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
}

void setStatusPartText(HANDLE process, HWND bar, int part, std::string_view text) {
    // Copied into a string so that a terminating zero is written along with the text.
    std::string terminated(text);
    RemoteBlock block(process, terminated.size() + 1);
    if (block.write(terminated.c_str(), terminated.size() + 1))
        send(bar, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(block.address()));
}

} // namespace ui::driver
