#pragma once
// The log texts of proxy logins and SOCKS5 connections. "%s" and "%d" mark where fillText
// puts its arguments; a proxy is named by its host and port, never with its login.

#include <string_view>

namespace http::text {
inline constexpr std::string_view proxyLoginRefused = "代理服务器 [%s] 拒绝了用户名和密码 (407)";
inline constexpr std::string_view proxyLoginNeeded =
    "代理服务器 [%s] 要求身份验证 (407)：请在代理地址中写上用户名和密码，如 "
    "http://用户名:密码@%s";
inline constexpr std::string_view socksHandshaking = "正在通过 SOCKS 代理连接 [%s]";
inline constexpr std::string_view socksConnected = "通过 SOCKS 代理到 [%s] 的连接已建立";
inline constexpr std::string_view socksRefused = "SOCKS 代理拒绝连接：%s (应答代码 %d)";
inline constexpr std::string_view socksLoginRefused = "SOCKS 代理 [%s] 拒绝了用户名和密码";
inline constexpr std::string_view socksLoginNeeded =
    "SOCKS 代理 [%s] 要求身份验证：请在代理地址中写上用户名和密码，如 "
    "socks5://用户名:密码@%s";
inline constexpr std::string_view socksNoMethod = "SOCKS 代理 [%s] 不接受任何可用的身份验证方式";
inline constexpr std::string_view socksBadReply = "SOCKS 代理 [%s] 的应答无效：%s";
inline constexpr std::string_view socksNameTooLong =
    "主机名过长，无法交给 SOCKS 代理（最多 255 字节）：%s";
inline constexpr std::string_view socksClosed = "SOCKS 代理在建立连接时断开";

// Why a SOCKS5 server refused a connection, by its reply code (RFC 1928, section 6).
inline constexpr std::string_view socksGeneralFailure = "SOCKS 服务器一般性故障";
inline constexpr std::string_view socksNotAllowed = "规则不允许此连接";
inline constexpr std::string_view socksNetworkUnreachable = "网络不可达";
inline constexpr std::string_view socksHostUnreachable = "主机不可达";
inline constexpr std::string_view socksConnectionRefused = "目标主机拒绝连接";
inline constexpr std::string_view socksTtlExpired = "TTL 已过期";
inline constexpr std::string_view socksCommandUnsupported = "不支持该命令";
inline constexpr std::string_view socksAddressTypeUnsupported = "不支持该地址类型";
inline constexpr std::string_view socksUnknownReply = "未知的应答";

// What is wrong with a reply that breaks the protocol.
inline constexpr std::string_view socksWrongVersion = "版本号不符";
inline constexpr std::string_view socksUnofferedMethod = "选择了未提供的身份验证方式";
inline constexpr std::string_view socksBadAddressType = "未知的地址类型";
inline constexpr std::string_view socksOverlongReply = "应答过长";
} // namespace http::text
