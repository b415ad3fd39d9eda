/*
 * Asks the system for its connection state first, then tries the probe address through a WinINet
 * session, closing each opened handle on every return.
 */
#include "download/window/connectivity.h"

#include <windows.h>

#include <wininet.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* defaultProbeUrl = "http://www.baidu.com/";

struct InternetHandleCloser {
    void operator()(HINTERNET handle) const { InternetCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

const char* probeUrl() {
    const char* configured = std::getenv("SWFDL_PROBE_URL");
    // An empty variable counts as unset.
    return configured && *configured ? configured : defaultProbeUrl;
}

} // namespace

bool isConnectedToInternet() {
    DWORD flags = 0;
    if (!InternetGetConnectedState(&flags, 0))
        return false;
    InternetHandle session(
        InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return false;
    // request is declared after session, so it is closed first, before the session it came from.
    InternetHandle request(
        InternetOpenUrlA(session.get(), probeUrl(), nullptr, 0, INTERNET_FLAG_RELOAD, 0));
    return request != nullptr;
}
