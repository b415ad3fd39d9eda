#include "download/http/idle_connections.h"

#include "text/ascii_case.h"

namespace http {

void IdleConnections::keep(std::string origin, Idle idle) {
    std::lock_guard guard(lock_);
    const auto now = platform::Clock::now();
    dropStale(now);
    if (capacity_ == 0)
        return;
    if (kept_.size() == capacity_)
        kept_.pop_front();
    kept_.push_back({std::move(origin), std::move(idle), now});
}

std::optional<IdleConnections::Idle>
IdleConnections::take(const std::string& origin, const std::optional<platform::Endpoint>& reached) {
    std::lock_guard guard(lock_);
    dropStale(platform::Clock::now());
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) {
        if (kept->origin != origin || (reached && kept->idle.reached != *reached))
            continue;
        Idle idle = std::move(kept->idle);
        kept_.erase(std::next(kept).base());
        return idle;
    }
    return std::nullopt;
}

void IdleConnections::dropStale(platform::Clock::time_point now) {
    while (!kept_.empty() && now - kept_.front().since > longestIdle)
        kept_.pop_front();
}

std::string idleOriginOf(const HttpSession& session) {
    if (session.proxy)
        return {};
    return std::string(isSecure(session) ? "https://" : "http://") +
           asciiLowerCase(session.hostName) + ":" + std::to_string(session.port);
}

} // namespace http
