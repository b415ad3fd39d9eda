#pragma once
// The numbered events a task reports through TaskParam::eventCallback.

#include <cstdint>

enum class DownloadEvent : std::int32_t {
    sizeKnown = 3,         // arg2 connection, arg3 total size; task thread, once per task
    taskEnded = 4,         // arg3 size or bytes written, arg4 TaskOutcome; always the last
    connectionStarted = 5, // arg2 connection
    rangeStarted = 6,      // arg2 connection, arg3 position, arg4 end offset
    rangeMovedOn = 7,      // as rangeStarted, after moving on to another range
    connectionEnded = 8,   // arg2 connection, arg3 position reached
    connectionFailed = 9,  // arg2 connection, arg3 position reached (0 without a range)
    dataReceived = 16,     // arg2 connection, arg3 bytes of the read cycle
    fileExists = 18,       // arg2 connection, arg3 existing size, arg4 total size; direct
};

// Argument 4 of taskEnded: whether every byte of the file was written.
enum class TaskOutcome : std::int32_t {
    incomplete = 0,
    complete = 1,
};

// Results the caller gives to fileExists.
enum class FileExistsAnswer : std::int32_t {
    renameAutomatically = 0,
    giveUp = 1,
    keepPath = 2,
};
