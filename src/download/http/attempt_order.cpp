/*
 * Interleaves resolved endpoints by address family, starting with the family of the first endpoint
 * and keeping each family's own order.
 */
#include "download/http/attempt_order.h"

namespace http {

std::vector<platform::Endpoint> attemptOrder(const std::vector<platform::Endpoint>& candidates) {
    if (candidates.empty())
        return {};
    const platform::AddressFamily first = candidates.front().address.family;
    std::vector<platform::Endpoint> preferred;
    std::vector<platform::Endpoint> other;
    for (const platform::Endpoint& candidate : candidates)
        (candidate.address.family == first ? preferred : other).push_back(candidate);
    std::vector<platform::Endpoint> order;
    order.reserve(candidates.size());
    // With IPv6 a, IPv6 b and IPv4 c the order is a, c, b. Once one family runs out, the rest of
    // the other follows in turn.
    for (std::size_t i = 0; i < preferred.size() || i < other.size(); ++i) {
        if (i < preferred.size())
            order.push_back(preferred[i]);
        if (i < other.size())
            order.push_back(other[i]);
    }
    return order;
}

} // namespace http
