/*
 * Wraps a fixed-size platform file with a size and a state so that writes before opening, after
 * closing, or outside the file fail here and never reach the file. create and openPartial both set
 * size and state from whether the file opened, and writes pass one at a time under a lock.
 */
#include "download/engine/output_file.h"

namespace engine {

bool OutputFile::create(const std::string& path, std::int64_t size) {
    file_ = platform::FixedSizeFile::create(path, size);
    // A failed open leaves size 0, so any later write with bytes is rejected by the bounds test.
    size_ = file_.isOpen() ? size : 0;
    state_ = file_.isOpen() ? State::open : State::failed;
    return file_.isOpen();
}

bool OutputFile::openPartial(const std::string& path, std::int64_t size, bool restart) {
    file_ = platform::FixedSizeFile::openExisting(path, size, restart);
    size_ = file_.isOpen() ? size : 0;
    state_ = file_.isOpen() ? State::open : State::failed;
    return file_.isOpen();
}

bool OutputFile::write(std::int64_t position, std::string_view bytes) {
    if (state_ != State::open || position < 0 ||
        position + static_cast<std::int64_t>(bytes.size()) > size_)
        return false;
    // An empty write succeeds without taking the lock or touching the file.
    if (bytes.empty())
        return true;
    std::lock_guard guard(writeLock_);
    return file_.writeAt(position, bytes);
}

bool OutputFile::flush() {
    return state_ == State::open && file_.flush();
}

void OutputFile::close() {
    // A failed file stays failed instead of being marked closed.
    if (state_ == State::open)
        state_ = State::closed;
    file_.close();
}

} // namespace engine
