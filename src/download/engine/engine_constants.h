#pragma once
// The engine's compiled-in values, and the waits a test may shorten.

#include "download/http/proxy_choice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <limits>
#include <string>
#include <string_view>

namespace engine {

// Data buffer of each connection; cap of a read cycle; files below this size are fetched
// over one connection.
inline constexpr std::int32_t dataBufferSize = 20480;
inline constexpr std::chrono::milliseconds retryWait{5000};
inline constexpr int retryBudget = 999; // per connection
inline constexpr std::chrono::milliseconds queuePause{100};
inline constexpr std::chrono::milliseconds socketWaitStep{10};
inline constexpr std::chrono::milliseconds stopWaitStep{20};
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

// The waits, the buffer size and the other engine-wide settings of a task. Defaults are the
// compiled-in values and the window's behaviour; tests shorten the waits and the tool sets
// the rest through setEngineTimings.
struct EngineTimings {
    std::chrono::milliseconds retryWait = engine::retryWait;
    int retryBudget = engine::retryBudget;
    std::chrono::milliseconds queuePause = engine::queuePause;
    std::chrono::milliseconds socketWaitStep = engine::socketWaitStep;
    std::chrono::milliseconds stopWaitStep = engine::stopWaitStep;
    std::chrono::milliseconds speedWindow = engine::speedWindow;
    // Between two records of a partial file; power-cut tests shorten it to reach many cut
    // points per second.
    std::chrono::milliseconds recordPeriod = engine::recordPeriod;
    // Each connection's data buffer, the most one read cycle takes. The command-line tool
    // asks for more than the window's value: a fast transfer then makes fewer calls.
    std::int32_t receiveBufferSize = engine::dataBufferSize;
    // A failure that retrying cannot mend ends the connection at once instead of using up
    // the retry budget. The window keeps its retries; the command-line tool ends.
    bool endOnPermanentFailure = false;
    // When the first reply gave no validator that could condition a range (no strong ETag,
    // no date), a connection cut and asking again starts a little before its position and
    // checks those bytes against the ones it has: a file replaced at the same size is not
    // joined to the old one. The window's requests stay as they are; the tool checks.
    bool checkOverlapWithoutValidator = false;
    // Proxies chosen by address (the tool's --proxy and the proxy variables). Unset: the
    // task's own proxy member, as the window has it.
    std::optional<http::ProxySettings> proxies;
    // For https: CA certificates (PEM) trusted beside the system's store, and whether the
    // server's certificate goes unchecked.
    std::string caCertificateFile;
    bool insecureTls = false;
    // Larger files are refused before their file is created. Tests lower it to see that
    // refusal without a file of gigabytes.
    std::int64_t largestFileSize = engine::largestFileSize;
    // Bytes per second over all the task's connections together; 0: no such limit.
    std::int64_t rateLimit = 0;
    // Told of each piece written into the file (its position and bytes), on the
    // connections' threads: the tool digests what comes in order as it comes.
    std::function<void(std::int64_t position, std::string_view bytes)> written;
};

} // namespace engine
