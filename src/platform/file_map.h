#pragma once
// An output file created new and mapped whole into memory at its final size.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Move-only owner of the mapping. A file of size 0 is created but not mapped (no system
// maps zero bytes); data() is then null.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Creates the file (failing when one of that path exists), brings it to size bytes and
    // maps it for writing. The file handle is released at once; the view stays. Returns a
    // closed object on failure; a file that this call created is then removed again.
    static MappedFile createNew(const std::string& path, std::int64_t size);

    bool isOpen() const { return open_; }
    char* data() const { return view_; }
    std::int64_t size() const { return size_; }

    // Hints about bytes of the view: soon written (their pages are made ready at once), or
    // written and no longer needed in memory. Neither ever loses data; both may do nothing.
    void prepareForWriting(std::int64_t offset, std::int64_t length);
    void releaseWritten(std::int64_t offset, std::int64_t length);

    // Unmaps the view; safe to call more than once.
    void close();

private:
    void release();
    char* view_ = nullptr;
    std::int64_t size_ = 0;
    std::uintptr_t mapping_ = 0; // the mapping handle where the system has one
    bool open_ = false;
};

// For tests: while set, mapping a view fails as it does when the address space has no room
// left (a large file in a 32-bit process).
void setViewMappingFails(bool fails);
bool viewMappingFails();

} // namespace platform
