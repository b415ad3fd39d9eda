/*
 * Tests the pure SOCKS5 byte encoders and decoders used by the proxy handshake: the method
 * greeting and its reply, the username/password sub-request and its reply, and the CONNECT request
 * and its reply, plus the text and retry choice for each reply code. The decoders take the bytes
 * received so far and report a fault or, for CONNECT, how many bytes the full reply needs. This
 * lets the caller read exactly that many and never consume data that belongs to the target.
 */
#include "download/http/socks5_handshake.h"

#include <gtest/gtest.h>

namespace {

namespace socks5 = http::socks5;
using socks5::ReplyFault;

// Each int becomes one char, so values such as 0xFF or 187 become single raw bytes rather than
// text.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values)
        text += static_cast<char>(value);
    return text;
}

TEST(Socks5Greeting, OffersNoAuthenticationAndTheLoginWhenThereIsOne) {
    // The greeting is version 5, then a method count, then the methods: 0 (no authentication)
    // alone, or 0 and 2 (login) when credentials exist.
    EXPECT_EQ(socks5::greeting(false), bytes({5, 1, 0}));
    EXPECT_EQ(socks5::greeting(true), bytes({5, 2, 0, 2}));
}

TEST(Socks5Greeting, MethodChoiceIsReadStrictly) {
    using socks5::MethodChoice;
    // decodeMethodReply needs exactly two bytes starting with 5. One byte, three bytes, version 4
    // or text such as "HT" all count as wrongVersion. A method the greeting did not offer (2
    // without a login, 1, 0x80) is unoffered, and 0xFF means the server accepted none.
    struct Case {
        std::string reply;
        bool loginOffered;
        MethodChoice choice;
    } cases[] = {
        {bytes({5, 0}),    false, MethodChoice::none          },
        {bytes({5, 0}),    true,  MethodChoice::none          },
        {bytes({5, 2}),    true,  MethodChoice::login         },
        {bytes({5, 2}),    false, MethodChoice::unoffered     },
        {bytes({5, 1}),    true,  MethodChoice::unoffered     }, // GSSAPI, never offered
        {bytes({5, 0x80}), true,  MethodChoice::unoffered     },
        {bytes({5, 0xFF}), true,  MethodChoice::noneAcceptable},
        {bytes({4, 0}),    false, MethodChoice::wrongVersion  },
        {"HT",             false, MethodChoice::wrongVersion  }, // an HTTP proxy's answer
        {bytes({5}),       false, MethodChoice::wrongVersion  },
        {bytes({5, 0, 0}), false, MethodChoice::wrongVersion  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.reply));
        // PrintToString shows the raw reply bytes in the trace, since many of them are not
        // printable.
        EXPECT_EQ(socks5::decodeMethodReply(c.reply, c.loginOffered), c.choice);
    }
}

TEST(Socks5Login, CarriesEachFieldBehindItsLength) {
    // The login request is version 1, the username length, the username, the password length, then
    // the password. Characters such as ':' and '@' pass through raw because each field is
    // length-prefixed.
    EXPECT_EQ(socks5::loginRequest("me", "p:w@"), bytes({1, 2, 'm', 'e', 4, 'p', ':', 'w', '@'}));
    // An empty password is allowed and is encoded as a zero length byte.
    EXPECT_EQ(socks5::loginRequest("me", ""), bytes({1, 2, 'm', 'e', 0}));
    // Each length is a single byte, so 255 is the longest field. Two of them give 1 + 1 + 255 + 1
    // + 255 = 513 bytes.
    const std::string longest(255, 'x');
    std::optional<std::string> request = socks5::loginRequest(longest, longest);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->size(), 1u + 1 + 255 + 1 + 255);
    EXPECT_EQ(static_cast<unsigned char>((*request)[1]), 255);
    // A field of 256 bytes, or an empty username, gives no request at all (an empty optional)
    // instead of a truncated one.
    EXPECT_FALSE(socks5::loginRequest(longest + "x", "pw"));
    EXPECT_FALSE(socks5::loginRequest("me", longest + "x"));
    EXPECT_FALSE(socks5::loginRequest("", "pw"));
}

TEST(Socks5Login, ReplyAcceptsOnlyStatusZeroOfVersionOne) {
    using socks5::LoginAnswer;
    // Only status 0 is success; any other status with version 1 is a refusal. A reply that is not
    // version 1, or is shorter than two bytes, is wrongVersion.
    EXPECT_EQ(socks5::decodeLoginReply(bytes({1, 0})), LoginAnswer::accepted);
    EXPECT_EQ(socks5::decodeLoginReply(bytes({1, 1})), LoginAnswer::refused);
    EXPECT_EQ(socks5::decodeLoginReply(bytes({1, 0xFF})), LoginAnswer::refused);
    EXPECT_EQ(socks5::decodeLoginReply(bytes({5, 0})), LoginAnswer::wrongVersion);
    EXPECT_EQ(socks5::decodeLoginReply(bytes({1})), LoginAnswer::wrongVersion);
}

TEST(Socks5Connect, RequestNamesAnAddressOrAName) {
    socks5::Target v4{platform::IpAddress::ipv4(0x7F000001), 8080};
    EXPECT_EQ(socks5::connectRequest(v4), bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}));
    // Address type 4 carries 16 address bytes. The loopback is fifteen zeros and a one, and port
    // 443 is 0x01BB.
    socks5::Target v6{platform::IpAddress::ipv6Loopback(), 443};
    EXPECT_EQ(socks5::connectRequest(v6),
              bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xBB}));
    // Address type 3 carries a one-byte name length (11), the name itself, then the port, where
    // 65535 is 0xFF 0xFF.
    socks5::Target name{std::string("cdn.example"), 65535};
    EXPECT_EQ(socks5::connectRequest(name),
              bytes({5, 1, 0, 3, 11}) + "cdn.example" + bytes({0xFF, 0xFF}));
    // The name length is one byte, so 255 characters is the limit. A 256-character name or an
    // empty name gives no request.
    EXPECT_TRUE(socks5::connectRequest({std::string(255, 'a'), 80}));
    EXPECT_FALSE(socks5::connectRequest({std::string(256, 'a'), 80}));
    EXPECT_FALSE(socks5::connectRequest({std::string(), 80}));
}

TEST(Socks5Connect, ReplyIsReadToTheSizeItsAddressTypeGives) {
    // code is the reply byte when the header is valid and -1 otherwise. A refusal is still fault
    // none with code 5, so failures reported by the server are read from code, not fault. An empty
    // name (length 0) makes a valid 7-byte reply, and one byte past the size given by the address
    // type is overlong.
    struct Case {
        const char* label;
        std::string reply;
        ReplyFault fault;
        int code;
    } cases[] = {
        {"IPv4", bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x1F, 0x90}), ReplyFault::none,       0                                           },
        {"IPv6", bytes({5, 0, 0, 4}) + std::string(16,         '\0') + bytes({0, 80}), ReplyFault::none,                             0},
        {"name",      bytes({5, 0, 0, 3, 3, 'a', 'b', 'c', 0, 80}),                                             ReplyFault::none,                  0 },
        {"empty name",      bytes({5, 0, 0, 3, 0, 0, 80}),                                       ReplyFault::none,                           0               },
        {"refused",      bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}),                                          ReplyFault::none,                      5},
        {"wrong version",      bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0}),                                    ReplyFault::wrongVersion,                -1       },
        {"HTTP text",      "HTTP/1.1 400 Bad Request\r\n",                                        ReplyFault::wrongVersion,                           -1},
        {"type 2",      bytes({5, 0, 0, 2, 0, 0, 0, 0, 0, 0}),                                           ReplyFault::addressType,                       -1 },
        {"type 0xFF",      bytes({5, 0, 0, 0xFF}),                                        ReplyFault::addressType,                                   -1               },
        {"a byte too many",      bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),                                  ReplyFault::overlong,           -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every reply here is complete, so none of the cases should come back as incomplete.
        socks5::ConnectReply reply = socks5::decodeConnectReply(c.reply);
        EXPECT_EQ(reply.fault, c.fault);
        EXPECT_EQ(reply.code, c.code);
    }
}

// A reader that reads no more than needed each time never takes the target's bytes.
TEST(Socks5Connect, ReplyArrivingByteByByteAsksForExactlyWhatIsLeft) {
    // The name "host" has length 4 and port 1, 187, which is 1*256 + 187 = 443. The whole reply is
    // 4 + 1 + 4 + 2 = 11 bytes.
    const std::string reply = bytes({5, 0, 0, 3, 4, 'h', 'o', 's', 't', 1, 187});
    std::vector<std::size_t> needs;
    std::string received;
    socks5::ConnectReply decoded;
    // The reply is fed one byte at a time. Each incomplete answer must ask for more than has
    // arrived and no more than the real reply holds.
    while ((decoded = socks5::decodeConnectReply(received)).fault == ReplyFault::incomplete) {
        ASSERT_LE(decoded.needed, reply.size());
        ASSERT_GT(decoded.needed, received.size());
        needs.push_back(decoded.needed);
        // Adds exactly the next byte of the reply, as a reader would after asking for the needed
        // count.
        received += reply[received.size()];
    }
    EXPECT_EQ(decoded.fault, ReplyFault::none);
    EXPECT_EQ(received, reply);
    // Before the address type is known, only the 4-byte header can be asked for. Once the length
    // byte has arrived, the full 11 bytes are known.
    EXPECT_EQ(needs.front(), 4u);
    EXPECT_EQ(needs.back(), reply.size());
    // A longest name: 255 bytes behind its length.
    std::string longest = bytes({5, 0, 0, 3, 255});
    // With a 255-byte name, needed is 4 header bytes + 1 length byte + 255 + 2 port bytes = 262.
    EXPECT_EQ(socks5::decodeConnectReply(longest).needed, 4u + 1 + 255 + 2);
}

// Codes 1 and 3 to 6 are treated as passing conditions and retried. Rules forbidding the
// connection (2), an unsupported command (7) and an unsupported address type (8) are not retried.
// Codes outside 1 to 8, such as 9 or 255, share the "unknown reply" text and are not retried.
TEST(Socks5Connect, EveryReplyCodeHasItsReasonAndOnlyPassingFailuresAreRetried) {
    struct Case {
        int code;
        const char* reason;
        bool retry;
    } cases[] = {
        {1,   "SOCKS 服务器一般性故障", true },
        {2,   "规则不允许此连接",       false},
        {3,   "网络不可达",                true },
        {4,   "主机不可达",                true },
        {5,   "目标主机拒绝连接",       true },
        {6,   "TTL 已过期",                  true },
        {7,   "不支持该命令",             false},
        {8,   "不支持该地址类型",       false},
        {9,   "未知的应答",                false},
        {255, "未知的应答",                false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(socks5::replyReason(c.code), c.reason);
        EXPECT_EQ(socks5::replyWorthRetrying(c.code), c.retry);
    }
}

} // namespace
