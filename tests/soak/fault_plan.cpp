/*
 * Builds the reply each request gets from a soak download's scripted server, turning one seeded
 * random stream into faults. replyFor decides under a lock whether the request meets a fault,
 * within the rate and the remaining cap; drawKind picks a kind and faulty turns it into a
 * ReplyScript. All draws come from the one generator, so which faults appear follows the order the
 * requests arrive in.
 */
#include "soak/fault_plan.h"

namespace soak {

namespace {

using namespace std::chrono_literals;
using testsupport::ReplyScript;

// Gives 0 to bound - 1 by remainder, and 0 when bound is zero or negative: below(random, 4) is one
// of 0, 1, 2, 3.
std::int64_t below(std::mt19937_64& random, std::int64_t bound) {
    return bound <= 0 ? 0 : static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(bound));
}

} // namespace

std::string_view faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::resetMidBody:
        return "reset mid-body";
    case FaultKind::closedEarly:
        return "closed early";
    case FaultKind::stall:
        return "stall";
    case FaultKind::shortWrites:
        return "short writes";
    case FaultKind::refusedConnections:
        return "refused connections";
    case FaultKind::serverError:
        return "5xx on a range";
    case FaultKind::wrongPosition:
        return "range from wrong position";
    case FaultKind::rangeIgnored:
        return "Range ignored";
    case FaultKind::slowTrickle:
        return "slow trickle";
    }
    return "?";
}

FaultPlan::FaultPlan(std::uint64_t seed, double rate, int cap, testsupport::ScriptedServer& server,
                     std::shared_ptr<const std::string> content, FaultCounts& counts)
    : random_(seed), rate_(rate), faultsLeft_(cap), server_(server), content_(std::move(content)),
      counts_(counts) {}

FaultKind FaultPlan::drawKind(bool ranged) {
    // Without a range the draw covers values 0 to 5, and 5, serverError, becomes slowTrickle; this
    // rests on the three range-only kinds sitting just before slowTrickle in the enum.
    int kinds = ranged ? faultKindCount : faultKindCount - 3;
    auto kind = static_cast<FaultKind>(below(random_, kinds));
    if (!ranged && kind >= FaultKind::serverError)
        kind = FaultKind::slowTrickle;
    return kind;
}

ReplyScript FaultPlan::replyFor(const testsupport::RecordedRequest& request) {
    std::lock_guard guard(lock_);
    std::int64_t from = request.rangeStart.value_or(0);
    ReplyScript script;
    script.body = content_;
    // Short-circuiting skips the rate draw once the cap is spent, so later requests take no random
    // numbers.
    if (faultsLeft_ <= 0 || std::uniform_real_distribution<double>(0, 1)(random_) >= rate_)
        return script;
    --faultsLeft_;
    // The first request asks for the file's start: the faults of later ranges are not its.
    FaultKind kind = drawKind(from > 0);
    ++counts_[static_cast<int>(kind)];
    return faulty(kind, from);
}

ReplyScript FaultPlan::faulty(FaultKind kind, std::int64_t from) {
    ReplyScript script;
    script.body = content_;
    auto size = static_cast<std::int64_t>(content_->size());
    // Bytes still to send from the range start, zero when it lies at or past the end.
    std::int64_t remaining = std::max<std::int64_t>(0, size - from);
    switch (kind) {
    case FaultKind::resetMidBody:
        // Cuts the body after 0 to remaining - 1 bytes; with nothing remaining it cuts at once.
        script.resetAfterBodyBytes = below(random_, remaining);
        break;
    case FaultKind::closedEarly:
        script.closeAfterBodyBytes = below(random_, remaining);
        break;
    // One draw in four stalls for good, but only while no request of this plan has; the other
    // draws pause 500 to 2999 ms.
    case FaultKind::stall:
        // Mostly a pause the tool waits out; once per download a stall past its timeout.
        if (!stalledForGood_ && below(random_, 4) == 0)
            script.stall = stalledForGood_ = true;
        else
            script.delayBeforeReply = std::chrono::milliseconds(500 + below(random_, 2500));
        break;
    case FaultKind::shortWrites:
        // Large remainders force larger chunks: 40000000 bytes left gives 10000-byte writes
        // whatever the draw, while small ones get 1 to 1400.
        script.dripChunk = static_cast<std::size_t>(
            std::max<std::int64_t>(1 + below(random_, 1400), remaining / 4000));
        break;
    case FaultKind::refusedConnections:
        server_.refuseConnectionsFor(std::chrono::milliseconds(200 + below(random_, 1300)));
        script.reset = true;
        break;
    case FaultKind::serverError:
        // Replaces the whole script, so the reply carries a status from 500 to 503 in place of the
        // content.
        script = testsupport::statusReply(500 + static_cast<int>(below(random_, 4)));
        break;
    case FaultKind::wrongPosition: {
        // Steps 1 to size - 1 on from the start, modulo size, so with size over 1 and from below
        // size the stated start never equals from: size 10, from 4, draw 7 gives 2 and "bytes
        // 2-9/10".
        std::int64_t wrong =
            (from + 1 + below(random_, std::max<std::int64_t>(1, size - 1))) % size;
        script.contentRange = "bytes " + std::to_string(wrong) + "-" + std::to_string(size - 1) +
                              "/" + std::to_string(size);
        break;
    }
    case FaultKind::rangeIgnored:
        script.honourRange = false;
        break;
    case FaultKind::slowTrickle:
        // Sends about 40 chunks 50 ms apart, each at least 256 bytes: 4000000 bytes left go out as
        // 100000-byte chunks over about two seconds.
        script.dripChunk = static_cast<std::size_t>(std::max<std::int64_t>(256, remaining / 40));
        script.dripDelay = 50ms;
        break;
    }
    return script;
}

} // namespace soak
