#pragma once
// The faults a soak server injects, drawn at random per request from one seed.

#include "support/scripted_server.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <string_view>

namespace soak {

enum class FaultKind : int {
    resetMidBody = 0,
    closedEarly = 1,
    stall = 2,
    shortWrites = 3,
    refusedConnections = 4,
    serverError = 5,   // 5xx, range requests only
    wrongPosition = 6, // range requests only
    rangeIgnored = 7,  // range requests only
    slowTrickle = 8,
};
inline constexpr int faultKindCount = 9;
std::string_view faultName(FaultKind kind);

using FaultCounts = std::array<std::atomic<long>, faultKindCount>;

// One download's plan: each request meets a fault with the download's rate, up to a cap;
// at most one request of a download stalls for good.
class FaultPlan {
public:
    FaultPlan(std::uint64_t seed, double rate, int cap, testsupport::ScriptedServer& server,
              std::shared_ptr<const std::string> content, FaultCounts& counts);

    testsupport::ReplyScript replyFor(const testsupport::RecordedRequest& request);

private:
    FaultKind drawKind(bool ranged);
    testsupport::ReplyScript faulty(FaultKind kind, std::int64_t from);

    std::mutex lock_;
    std::mt19937_64 random_;
    double rate_;
    int faultsLeft_;
    bool stalledForGood_ = false;
    testsupport::ScriptedServer& server_;
    std::shared_ptr<const std::string> content_;
    FaultCounts& counts_;
};

} // namespace soak
