#pragma once
// The order in which the addresses of one name are tried: the two families take turns,
// starting with the family of the system's first choice, and within a family the system's
// order stays (RFC 8305, section 4). A host whose first family does not answer is then
// reached through the other at the second attempt.

#include "platform/ip_address.h"

#include <vector>

namespace http {

[[nodiscard]] std::vector<platform::Endpoint>
attemptOrder(const std::vector<platform::Endpoint>& candidates);

} // namespace http
