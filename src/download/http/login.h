#pragma once
// A login written in an address ("http://user:password@host/"): it never travels as text
// (Host, Referer, request line, record, printed lines); it goes as Basic authorization to
// the host, port and scheme it was written for, and to no other.

#include "download/http/address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

struct AddressLogin {
    std::string user;     // percent-decoded
    std::string password; // percent-decoded; empty when none was written
    // The origin the login belongs to; host names compare without regard to case.
    Protocol protocol = Protocol::http;
    std::string hostName;
    std::uint16_t port = 0;
};

// The login of split address parts, or nothing when the address holds none.
std::optional<AddressLogin> loginOf(const AddressParts& parts);

// Whether the login was written for this scheme, host and port.
[[nodiscard]] bool belongsTo(const AddressLogin& login, Protocol protocol,
                             std::string_view hostName, std::uint16_t port);

// "Authorization: Basic <base64 of user:password>" with its line end.
std::string authorizationLine(const AddressLogin& login);

// The address without the login part of its authority; other text is returned unchanged.
std::string withoutLogin(std::string_view address);

// The text with the login part of an address in it replaced by "***", for printing.
std::string withLoginMasked(std::string_view text);

// Whether the text holds an address with a login part.
[[nodiscard]] bool holdsLogin(std::string_view text);

// The request as it may be shown: the value of an Authorization and a Proxy-Authorization
// line cut to its scheme and "***".
std::string withAuthorizationMasked(std::string_view request);

// RFC 4648 base64 with padding.
std::string base64(std::string_view bytes);

} // namespace http
