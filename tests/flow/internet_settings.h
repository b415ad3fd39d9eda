#pragma once
// The current user's proxy settings of the Wine prefix, written as Windows' own settings
// dialog writes them and put back as they were when the object goes.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace flow {

class InternetSettings {
public:
    InternetSettings();  // remembers the values it may change
    ~InternetSettings(); // puts them back, removing those that did not exist
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;

    // A fixed proxy text ("host:port" or "http=…;https=…") and its bypass list, switched on.
    [[nodiscard]] bool useProxy(const std::string& proxyServer, const std::string& bypassList);
    // Automatic configuration only: detection on the network and a configuration script at
    // scriptUrl, no fixed proxy.
    [[nodiscard]] bool useAutomaticConfiguration(const std::string& scriptUrl);

private:
    [[nodiscard]] bool write(DWORD flags, const std::string& proxyServer,
                             const std::string& bypassList, const std::string& scriptUrl);

    struct Saved {
        std::string key;
        std::string name;
        std::optional<std::vector<BYTE>> data; // none: the value did not exist
        DWORD type = REG_NONE;
    };
    std::vector<Saved> saved_;
};

} // namespace flow
