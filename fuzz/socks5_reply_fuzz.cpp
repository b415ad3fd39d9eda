// The replies of a SOCKS5 proxy: the method choice, the login's answer and the reply to
// the connection request, as a hostile or broken proxy may send them.
//
// Properties: an incomplete reply asks for more bytes than it has and never for more than
// the longest reply; a reply judged complete is exactly as long as it said; every prefix of
// a complete reply is incomplete and asks for no more than the whole; a reply is of the
// wrong version exactly when its first byte is not 5; a code comes only with a complete
// reply; every code has a reason.

#include "download/http/socks5_handshake.h"
#include "fuzz_support.h"

namespace {

using fuzzing::require;
namespace socks5 = http::socks5;

// VER REP RSV ATYP, a name of 255 bytes behind its length, and the port.
constexpr std::size_t longestReply = 4 + 1 + 255 + 2;

void checkConnectReply(std::string_view bytes) {
    socks5::ConnectReply reply = socks5::decodeConnectReply(bytes);
    require((reply.fault == socks5::ReplyFault::wrongVersion) ==
                (!bytes.empty() && static_cast<unsigned char>(bytes[0]) != 5),
            "the wrong version is the first byte's", bytes);
    require((reply.code >= 0) == (reply.fault == socks5::ReplyFault::none),
            "a code only with a complete reply", bytes);
    if (reply.fault == socks5::ReplyFault::incomplete)
        require(reply.needed > bytes.size() && reply.needed <= longestReply,
                "an incomplete reply asks for more, within the longest", bytes);
    if (reply.fault != socks5::ReplyFault::none)
        return;
    require(reply.needed == bytes.size(), "a complete reply is as long as it says", bytes);
    require(!socks5::replyReason(reply.code).empty(), "every code has a reason", bytes);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        socks5::ConnectReply part = socks5::decodeConnectReply(bytes.substr(0, size));
        require(part.fault == socks5::ReplyFault::incomplete && part.needed <= bytes.size(),
                "a prefix is incomplete and asks for no more than the whole", bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = fuzzing::bytesOf(data, size);
    checkConnectReply(input);
    (void)socks5::decodeMethodReply(input, size % 2 == 0);
    (void)socks5::decodeLoginReply(input);
    return 0;
}
