#include "download/http/session.h"

#include <charconv>

namespace http {

namespace {

std::optional<ProxyAddress> proxyAddressOf(const std::optional<std::string>& proxy) {
    if (!proxy || proxy->empty())
        return std::nullopt;
    ProxyAddress result;
    std::size_t colon = proxy->rfind(':');
    result.name = proxy->substr(0, colon);
    if (colon != std::string::npos) {
        unsigned port = 0;
        const char* first = proxy->data() + colon + 1;
        std::from_chars(first, proxy->data() + proxy->size(), port);
        result.port = static_cast<std::uint16_t>(port);
    }
    return result;
}

} // namespace

HttpSession makeSession(const AddressParts& parts, std::string_view address,
                        const std::optional<std::string>& proxy,
                        const std::optional<std::string>& referer) {
    HttpSession session;
    session.protocol = parts.protocol;
    session.address = std::string(address);
    session.hostText = parts.hostText;
    session.hostName = parts.hostName;
    session.port = parts.port;
    session.requestPath = parts.requestPath;
    session.referer = referer ? *referer : refererOf(address);
    session.proxy = proxyAddressOf(proxy);
    return session;
}

} // namespace http
