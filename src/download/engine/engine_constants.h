#pragma once
// The engine's compiled-in values, and the waits a test may shorten.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace engine {

// Data buffer of each connection; cap of a read cycle; files below this size are fetched
// over one connection.
inline constexpr std::int32_t dataBufferSize = 20480;
// The first part a new download asks for over lasting connections when no smallest part
// is set.
inline constexpr std::int64_t defaultFirstPartBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds retryWait{5000};
inline constexpr int retryBudget = 999; // per connection
inline constexpr std::chrono::milliseconds queuePause{100};
inline constexpr std::chrono::milliseconds socketWaitStep{10};
// With a speed limit, each connection takes at most its share per window.
inline constexpr std::chrono::milliseconds speedWindow{1000};

// While a partial file's record is kept: the longest a connection holds received bytes
// before writing them, and the longest between two records.
inline constexpr std::chrono::milliseconds flushPeriod{250};
inline constexpr std::chrono::milliseconds recordPeriod{500};
// Bytes a connection asks for again before the point of a cut when nothing can prove the
// server's file unchanged: they must match the ones it already has.
inline constexpr std::size_t overlapCheckSize = 4096;

// Highest number the automatic rename tries, and the longest path it produces.
inline constexpr int renameLimit = 99;
inline constexpr std::size_t localPathLimit = 259;

// The largest file a task takes. A 32-bit process maps the whole file into its address
// space and reports sizes in 32-bit values, so it stops below 2 GiB; a 64-bit build takes
// whatever a 64-bit position reaches and the file system holds.
inline constexpr std::int64_t largestFileSize =
    sizeof(void*) >= 8 ? std::numeric_limits<std::int64_t>::max() : 0x7FFFFFFF;

// The waits of a task. Defaults are the compiled-in values; tests shorten them through
// setEngineTimings. What a front end chooses per download is DownloadOptions.
struct EngineTimings {
    std::chrono::milliseconds retryWait = engine::retryWait;
    std::chrono::milliseconds queuePause = engine::queuePause;
    std::chrono::milliseconds socketWaitStep = engine::socketWaitStep;
    std::chrono::milliseconds speedWindow = engine::speedWindow;
    // Between two records of a partial file; power-cut tests shorten it to reach many cut
    // points per second.
    std::chrono::milliseconds recordPeriod = engine::recordPeriod;
};

} // namespace engine
