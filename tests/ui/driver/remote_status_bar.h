#pragma once
// Reading and writing a status bar of another process: the status-bar messages carry
// pointers, which are not carried across processes, so the data goes through memory
// allocated inside the program.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::driver {

// A block of memory inside another process, released on destruction.
class RemoteBlock {
public:
    RemoteBlock(HANDLE process, size_t size);
    ~RemoteBlock();
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    void* address() const { return address_; }
    bool write(const void* data, size_t size) const;
    std::vector<char> read() const;

private:
    HANDLE process_;
    void* address_;
    size_t size_;
};

// The right edges of the parts.
std::vector<int> statusPartEdges(HANDLE process, HWND bar);
// The text of a part; nothing when the program did not answer.
std::optional<std::string> statusPartText(HANDLE process, HWND bar, int part);
// Sets a part's text in the normal sunken frame.
void setStatusPartText(HANDLE process, HWND bar, int part, std::string_view text);

} // namespace ui::driver
