#pragma once
// The proxy settings the user made for Windows (Internet Options), as the system's own
// programs read them.

#include <optional>
#include <string>

namespace platform {

struct SystemProxyTexts {
    bool autoDetect = false;   // find the configuration on the network (WPAD)
    std::string autoConfigUrl; // the address of a configuration script (PAC); empty: none
    std::string proxyServer;   // "host:port" or "http=host:port;https=..."; empty: none
    std::string bypassList;    // ";"-separated, "<local>" for names without a dot
};

// The current user's settings; nothing when the system cannot give them.
std::optional<SystemProxyTexts> readSystemProxyTexts();

} // namespace platform
