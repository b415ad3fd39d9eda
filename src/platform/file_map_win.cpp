#include "platform/file_map.h"

#include <windows.h>

#include <limits>

namespace platform {

MappedFile MappedFile::createNew(const std::string& path, std::int64_t size) {
    if (size < 0 || static_cast<std::uint64_t>(size) > std::numeric_limits<SIZE_T>::max())
        return {};
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    MappedFile file;
    if (size == 0) {
        CloseHandle(handle);
        file.open_ = true;
        return file;
    }
    auto wide = static_cast<std::uint64_t>(size);
    // Mapping at the full size is what extends the file.
    HANDLE mapping =
        CreateFileMappingA(handle, nullptr, PAGE_READWRITE, static_cast<DWORD>(wide >> 32),
                           static_cast<DWORD>(wide & 0xFFFFFFFFu), nullptr);
    CloseHandle(handle);
    void* view = nullptr;
    if (mapping != nullptr && !viewMappingFails())
        view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size));
    if (view == nullptr) {
        if (mapping != nullptr)
            CloseHandle(mapping);
        // Created new just now, possibly already extended to full size with zeros: nothing
        // else is lost with it.
        DeleteFileA(path.c_str());
        return {};
    }
    file.view_ = static_cast<char*>(view);
    file.size_ = size;
    file.mapping_ = reinterpret_cast<std::uintptr_t>(mapping);
    file.open_ = true;
    return file;
}

void MappedFile::prepareForWriting(std::int64_t, std::int64_t) {}

void MappedFile::releaseWritten(std::int64_t offset, std::int64_t length) {
    // Unlocking pages that are not locked takes them out of the working set; the written
    // data stays with the file.
    if (view_ != nullptr && offset >= 0 && offset + length <= size_ && length > 0)
        VirtualUnlock(view_ + offset, static_cast<SIZE_T>(length));
}

void MappedFile::release() {
    if (view_ != nullptr)
        UnmapViewOfFile(view_);
    if (mapping_ != 0)
        CloseHandle(reinterpret_cast<HANDLE>(mapping_));
}

} // namespace platform
