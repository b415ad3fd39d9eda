/*
 * Resolves a Location value against the session's current address and moves the session to the
 * result. parseReference splits both strings into scheme, authority, path and query, with the
 * fragment dropped. resolveLocation keeps the location's own authority when it has one; otherwise
 * it builds the path from the base's with mergePaths and removeDotSegments. applyRedirect splits
 * the new address, takes the reply's cookies under the old address's origin, and rewrites the
 * session fields only after every check has passed.
 */
#include "download/http/redirect.h"

#include "download/http/request.h"
#include "platform/tls.h"
#include "text/ascii_classes.h"

namespace http {

namespace {

// An absent authority and an empty one ("//") are different cases; only a present one replaces the
// base's.
struct Reference {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
};

bool isSchemeCharacter(char c, bool first) {
    if (first)
        return isAsciiLetter(c);
    return isAsciiLetterOrDigit(c) || c == '+' || c == '-' || c == '.';
}

std::optional<std::string_view> schemeOf(std::string_view text) {
    std::size_t colon = text.find(':');
    // A colon at position 0, or a non-scheme character before the colon, means no scheme: "/a?b:c"
    // has none, because '/' fails.
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(text[i], i == 0))
            return std::nullopt;
    return text.substr(0, colon);
}

Reference parseReference(std::string_view text) {
    Reference reference;
    // The fragment is cut first, so nothing after '#' reaches the path or the query.
    text = text.substr(0, text.find('#'));
    if ((reference.scheme = schemeOf(text)))
        text.remove_prefix(reference.scheme->size() + 1);
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        // The authority ends at the first '/' or '?'; with neither, the rest is all authority and
        // the path is empty.
        std::size_t end = text.find_first_of("/?");
        reference.authority = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    }
    std::size_t question = text.find('?');
    reference.path = text.substr(0, question);
    if (question != std::string_view::npos)
        reference.query = text.substr(question + 1);
    return reference;
}

// The dot-segment removal of RFC 3986, section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." at the end becomes "/" so that the result still ends with a directory. The
            // segment before it is then removed from the output; with no '/' left, the output is
            // emptied.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            std::size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Each segment is moved with its leading '/'. For example, "/a/b/../c" outputs "/a"
            // and "/a/b", then "/../" cuts back to "/a", which gives "/a/c".
            std::size_t next = input.find('/', input.starts_with('/') ? 1 : 0);
            output.append(input.substr(0, next));
            input = next == std::string_view::npos ? std::string_view{} : input.substr(next);
        }
    }
    return output;
}

std::string mergePaths(std::string_view basePath, std::string_view referencePath) {
    std::size_t slash = basePath.rfind('/');
    if (slash == std::string_view::npos)
        return "/" + std::string(referencePath);
    return std::string(basePath.substr(0, slash + 1)) + std::string(referencePath);
}

std::string withQuery(std::string path, std::optional<std::string_view> query) {
    // An empty path becomes "/" so that the request line always has one.
    if (path.empty())
        path = "/";
    if (query)
        path.append("?").append(*query);
    return path;
}

std::string resolvedPath(const Reference& base, const Reference& reference) {
    if (reference.path.empty())
        return withQuery(std::string(base.path), reference.query ? reference.query : base.query);
    if (reference.path.starts_with('/'))
        return withQuery(removeDotSegments(reference.path), reference.query);
    return withQuery(removeDotSegments(mergePaths(base.path, reference.path)), reference.query);
}

bool sameIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != lower[i])
            return false;
    return true;
}

// "http://" or "https://" for a scheme of either, in any case; nothing for any other.
std::optional<std::string> schemePrefix(std::string_view scheme) {
    if (sameIgnoringCase(scheme, "http"))
        return "http://";
    if (sameIgnoringCase(scheme, "https"))
        return "https://";
    return std::nullopt;
}

// https only where this build speaks TLS; elsewhere such a redirect fails as before.
bool followable(Protocol protocol) {
    return protocol == Protocol::http || (protocol == Protocol::https && platform::tlsAvailable());
}

} // namespace

std::optional<std::string> resolveLocation(std::string_view base, std::string_view location) {
    if (holdsLineBreak(location))
        return std::nullopt;
    Reference from = parseReference(base);
    Reference reference = parseReference(location);
    // A relative reference has no scheme; schemePrefix("") gives nothing, and that is not a
    // failure.
    std::optional<std::string> prefix = schemePrefix(reference.scheme.value_or(""));
    if (reference.scheme && !prefix)
        return std::nullopt;
    if (reference.authority)
        return prefix.value_or(schemePrefix(from.scheme.value_or("")).value_or("http://")) +
               std::string(*reference.authority) +
               withQuery(removeDotSegments(reference.path), reference.query);
    if (reference.scheme) // "http:path" without authority names nothing usable
        return std::nullopt;
    return schemePrefix(from.scheme.value_or("")).value_or("http://") +
           std::string(from.authority.value_or("")) + resolvedPath(from, reference);
}

bool applyRedirect(HttpSession& session, const Reply& reply) {
    std::optional<std::string> target = resolveLocation(session.address, reply.location);
    if (!target)
        return false;
    std::optional<AddressParts> parts = splitAddress(*target);
    if (!parts || !followable(parts->protocol))
        return false;
    // The cookies belong to the address that set them, before the session moves on.
    CookieJar cookies = session.cookies;
    const CookieOrigin origin = cookieOriginOf(session);
    for (const std::string& setCookie : reply.cookies)
        if (!cookies.take(setCookie, origin))
            return false;
    session.cookies = std::move(cookies);
    // A login the server writes into its location is not used: the user's own login goes
    // only to the address it was written for.
    *target = withoutLogin(*target);
    session.protocol = parts->protocol;
    session.address = *target;
    session.hostText = parts->hostText;
    session.hostName = parts->hostName;
    session.port = parts->port;
    session.requestPath = parts->requestPath;
    session.referer = refererOf(*target);
    // Called last, once the session holds the new protocol, host and port.
    chooseProxy(session);
    return true;
}

} // namespace http
