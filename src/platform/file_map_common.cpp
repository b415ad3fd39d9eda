/*
 * Holds the test switch that makes view mapping fail, and the parts of MappedFile shared by both
 * systems: moves that hand the view and handle over, leaving the source closed, and a close that
 * resets every field after releasing.
 */
#include "platform/file_map.h"

#include <atomic>
#include <utility>

namespace platform {

namespace {

std::atomic<bool> failViews{false};

} // namespace

void setViewMappingFails(bool fails) {
    failViews = fails;
}

bool viewMappingFails() {
    return failViews;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : view_(std::exchange(other.view_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, 0)), open_(std::exchange(other.open_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Self-move is skipped, since close() would release the very view it is about to take.
    if (this != &other) {
        close();
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, 0);
        open_ = std::exchange(other.open_, false);
    }
    return *this;
}

void MappedFile::close() {
    if (open_)
        release();
    view_ = nullptr;
    size_ = 0;
    mapping_ = 0;
    open_ = false;
}

} // namespace platform
