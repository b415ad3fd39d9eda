#pragma once
// The record of settings from which the download engine starts one task.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A text member is either unset (no text at all) or holds a byte string of its own, in
// the program's code page. The engine tells the two apart where it matters (referer).
using OptionalText = std::optional<std::string>;

// Receives the task's events: type, arguments 2 to 4, task handle. Handles are opaque
// numbers. The result matters for event 18 only. Called on engine threads, never on the
// thread that called addTask.
using EventCallback = std::function<std::int32_t(
    std::int32_t type, std::int32_t arg2, std::int32_t arg3, std::int32_t arg4, std::int32_t task)>;

// Receives the engine's log lines: connection handle (0 when not from a connection), time
// text, message, level (0 progress, 1 sent, 2 received, 3 error), task handle.
using LogCallback =
    std::function<void(std::int32_t connection, std::string_view timeText, std::string_view message,
                       std::int32_t level, std::int32_t task)>;

// The 20 members in their fixed order. A default-constructed record is the all-zero
// record: integers 0, texts unset, no routines.
struct TaskParam {
    std::int32_t flags = 0;
    OptionalText address;
    OptionalText localTarget; // ends in a backslash (or slash natively) when it names a folder
    OptionalText userName;
    OptionalText password;
    std::int32_t connectionCount = 0;
    std::int32_t speedLimit = 0;       // bytes per second for the whole task; 0 = no limit
    std::int32_t connectTimeout = 0;   // ms
    std::int32_t sendTimeout = 0;      // ms; 0 waits without limit
    std::int32_t receiveTimeout = 0;   // ms of silence allowed
    std::int32_t stopWait = 0;         // ms to wait for connections when stopping
    std::int32_t receiveBlockSize = 0; // bytes per read cycle, at most 20480
    std::int32_t sendBlockSize = 0;
    LogCallback logCallback;
    EventCallback eventCallback;
    OptionalText uploadName;
    std::int32_t transferType = 0;
    OptionalText imageExtensions;
    OptionalText proxy;   // "host" or "host:port"; unset or empty = direct
    OptionalText referer; // unset = address up to its last '/'; empty = empty Referer
};

// Anonymous FTP login defaults, shared by the start-up record and the engine.
inline constexpr std::string_view defaultFtpUser = "anonymous";
inline constexpr std::string_view defaultFtpPassword = "swfdl@anonymous.invalid";

// The record as the program holds it at start-up: members 1 to 13, 16, 17 and 18 set,
// members 14, 15, 19 and 20 left zero (no log, no events, no proxy, no Referer text).
TaskParam makeStartupTaskParam();

// Writes the values that stay the same for every download, in the window's order: flags,
// connectionCount, stopWait, the three time-outs, receiveBlockSize, then the event routine.
// The address and the local target are the caller's.
void setPerDownloadValues(TaskParam& param, EventCallback eventCallback);

// The engine's own copy of a record: every text member without its CR and LF bytes.
TaskParam copyForEngine(const TaskParam& param);
