// Redirects as a server may send them: the Location and Set-Cookie of a 302 reply,
// resolved against the current address and carried into the next request. Input: a choice
// byte, the current path, a zero byte, the Location value, a zero byte, the cookie.
//
// Properties: a resolved location is an http:// or https:// address without CR, LF or
// fragment, and an absolute address resolves to itself; a redirect that is refused leaves
// the session as it was; one that is followed gives a next request of exactly the usual
// lines, none of which holds a stray CR or LF, whose request line is "GET <target>
// HTTP/1.1" with no blank in target.

#include "download/http/redirect.h"
#include "download/http/request.h"
#include "fuzz_support.h"

#include <vector>

namespace {

using fuzzing::require;

http::HttpSession sessionFor(std::string_view path, bool viaProxy) {
    std::string address = "http://origin.example:8080/" + fuzzing::withoutLineEnds(path);
    std::optional<std::string> proxy;
    if (viaProxy)
        proxy = "proxy.example:3128";
    return http::makeSession(*http::splitAddress(address), address, proxy, std::nullopt);
}

bool sameSession(const http::HttpSession& a, const http::HttpSession& b) {
    return a.address == b.address && a.hostText == b.hostText && a.hostName == b.hostName &&
           a.port == b.port && a.requestPath == b.requestPath && a.referer == b.referer &&
           a.cookies.size() == b.cookies.size();
}

void checkResolved(std::string_view base, std::string_view location) {
    std::optional<std::string> resolved = http::resolveLocation(base, location);
    if (!resolved)
        return;
    std::string account = "\"" + std::string(location) + "\" gave \"" + *resolved + "\"";
    require(resolved->starts_with("http://") || resolved->starts_with("https://"),
            "a resolved location is an http:// or https:// address", account);
    require(resolved->find_first_of("\r\n") == std::string::npos,
            "a resolved location holds no CR or LF", account);
    require(resolved->find('#') == std::string::npos, "a resolved location has no fragment",
            account);
    // An empty or query-only location keeps the current path as it is, dot segments and all
    // (RFC 3986, 5.2.2); once resolved as an absolute address it is a fixed point.
    constexpr std::string_view elsewhere = "http://elsewhere.example/a/b";
    std::optional<std::string> absolute = http::resolveLocation(elsewhere, *resolved);
    require(absolute && http::resolveLocation(elsewhere, *absolute) == absolute,
            "a resolved address resolves to itself", account);
}

std::vector<std::string> linesOf(std::string_view request) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < request.size();) {
        std::size_t end = request.find("\r\n", at);
        lines.emplace_back(request.substr(at, end - at));
        at = end == std::string_view::npos ? request.size() : end + 2;
    }
    return lines;
}

// The request the engine sends next, as it composes it after a redirect.
void checkNextRequest(http::HttpSession session) {
    session.requestPath = http::withSpacesEncoded(session.requestPath);
    session.address = http::withSpacesEncoded(session.address);
    bool viaProxy = session.proxy.has_value();
    std::string target = viaProxy ? session.address : session.requestPath;
    const std::string cookieLine = session.cookies.cookieLineFor(http::cookieOriginOf(session));
    std::string request =
        http::composeRequest({target, session.hostText, session.referer, cookieLine, viaProxy});
    require(session.address.starts_with("http://") || session.address.starts_with("https://"),
            "the next address is an http:// or https:// address", request);
    require(target.find_first_of(" \r\n") == std::string::npos,
            "the next target holds no blank, CR or LF", request);
    std::vector<std::string> lines = linesOf(request);
    std::size_t expected = (viaProxy ? 6 : 9) + (cookieLine.empty() ? 0 : 1);
    require(lines.size() == expected, "the next request has exactly its usual lines", request);
    for (const std::string& line : lines)
        require(line.find_first_of("\r\n") == std::string::npos,
                "no line of the next request holds a stray CR or LF", request);
    require(lines[0] == "GET " + target + " HTTP/1.1", "the request line is intact", request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputBytes input(data, size);
    std::uint8_t choice = input.byte();
    std::string_view path = input.field();
    std::string_view location = input.field();
    std::string_view cookie = input.rest();

    http::HttpSession session = sessionFor(path, choice & 1);
    checkResolved(session.address, location);

    std::string header = "HTTP/1.1 302 Found\r\nLocation: " + std::string(location) + "\r\n";
    if (choice & 2)
        header += "Set-Cookie: " + std::string(cookie) + "\r\n";
    http::Reply reply = http::parseReply(header + "\r\n");
    http::HttpSession before = session;
    if (!http::applyRedirect(session, reply)) {
        require(sameSession(session, before), "a refused redirect changes nothing", header);
        return 0;
    }
    checkNextRequest(session);
    return 0;
}
