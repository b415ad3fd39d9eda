/*
 * Reads the current user's Internet Options proxy settings through WinHTTP and turns each wide
 * text into UTF-8. IeProxyConfig makes the call in its constructor and frees the returned texts in
 * its destructor, so readSystemProxyTexts copies them out while the holder lives; a failed call
 * gives no value.
 */
#include "platform/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

namespace platform {

namespace {

// The texts the call hands over belong to the caller, who frees them with GlobalFree.
class IeProxyConfig {
public:
    // config_ is declared before read_, so it is zeroed before the call writes into it.
    IeProxyConfig() : read_(WinHttpGetIEProxyConfigForCurrentUser(&config_) != FALSE) {}
    ~IeProxyConfig() {
        for (LPWSTR text : {config_.lpszAutoConfigUrl, config_.lpszProxy, config_.lpszProxyBypass})
            if (text)
                GlobalFree(text);
    }
    IeProxyConfig(const IeProxyConfig&) = delete;
    IeProxyConfig& operator=(const IeProxyConfig&) = delete;

    bool read() const { return read_; }
    const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config() const { return config_; }

private:
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config_{};
    bool read_;
};

// Host names and ports are ASCII; anything else is kept as UTF-8.
std::string narrow(LPCWSTR text) {
    if (!text || !*text)
        return {};
    // With length -1 the size counts the terminating null: "host:80" gives 8, trimmed to 7 below;
    // 0 means the conversion failed.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size - 1));
    return result;
}

} // namespace

std::optional<SystemProxyTexts> readSystemProxyTexts() {
    IeProxyConfig ie;
    if (!ie.read())
        return std::nullopt;
    SystemProxyTexts texts;
    texts.autoDetect = ie.config().fAutoDetect != FALSE;
    texts.autoConfigUrl = narrow(ie.config().lpszAutoConfigUrl);
    texts.proxyServer = narrow(ie.config().lpszProxy);
    texts.bypassList = narrow(ie.config().lpszProxyBypass);
    return texts;
}

} // namespace platform
