#pragma once
// The log texts of the HTTP exchange. "%s" and "%d" mark where fillText puts its
// arguments; the level each is logged at is in log_level.h.

#include <initializer_list>
#include <string>
#include <string_view>

namespace http {

// pattern with each "%s" or "%d" replaced, in order, by the next argument.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> arguments);

namespace text {
inline constexpr std::string_view lookingUpProxy = "正在代理服务器解析域名 [%s]";
inline constexpr std::string_view lookingUpHost = "正在解析域名 [%s]";
inline constexpr std::string_view proxyLookupFailed = "解析代理服务器域名 [%s]出错";
inline constexpr std::string_view hostLookupFailed = "解析域名 [%s]出错";
inline constexpr std::string_view connectingToProxy = "正在连接代理服务器 [%s:%d]";
inline constexpr std::string_view connecting = "正在连接 [%s:%d]";
inline constexpr std::string_view connectTimedOut = "连接 [%s:%d]超时";
inline constexpr std::string_view connectFailed = "连接 [%s:%d]失败";
inline constexpr std::string_view connected = "连接 [%s:%d]成功";
inline constexpr std::string_view rangeConnected = "连接[%s:%d]成功";
inline constexpr std::string_view sendFailed = "发送请求失败";
inline constexpr std::string_view headerTooLong = "HTTP返回头部信息过长";
inline constexpr std::string_view redirectedTo = "重定向到 [%s]";
inline constexpr std::string_view redirectUnusable = "COOKIE过长或获得重定向信息错误或不支持的协议";
inline constexpr std::string_view redirectWithoutLocation = "获得重定向信息错误";
inline constexpr std::string_view tooManyRedirects = "重定向次数超过%d次";
inline constexpr std::string_view errorStatus = "出现错误";
// The reason a person is given for a refusing status: the status and its reason phrase.
inline constexpr std::string_view refusedStatusReason = "出现错误：服务器返回 %s";
inline constexpr std::string_view unsupportedTransferCoding = "暂时不支持的传输编码 [%s]";
inline constexpr std::string_view unsupportedStatus = "暂时不支持的返回, 返回号[%d]";
inline constexpr std::string_view openingTunnel = "正在通过代理服务器建立到 [%s] 的通道";
inline constexpr std::string_view tunnelOpened = "通过代理服务器到 [%s] 的通道已建立";
inline constexpr std::string_view proxyNeedsLogin = "代理服务器要求身份验证 (407)，暂不支持";
inline constexpr std::string_view tunnelRefused = "代理服务器拒绝建立通道, 返回号[%d]";
inline constexpr std::string_view tunnelSentData = "代理服务器在通道建立前发来了多余的数据";
inline constexpr std::string_view securing = "正在与 [%s] 建立加密连接";
inline constexpr std::string_view secured = "加密连接建立成功";
inline constexpr std::string_view securedResumed = "加密连接建立成功（沿用先前的会话）";
inline constexpr std::string_view certificateRejected = "服务器证书验证失败：%s (%s)";
inline constexpr std::string_view certificateExpired = "证书已过期";
inline constexpr std::string_view certificateNotYetValid = "证书尚未生效";
inline constexpr std::string_view certificateNameMismatch = "证书与主机名不符";
inline constexpr std::string_view certificateUntrusted = "证书的颁发机构不受信任";
inline constexpr std::string_view certificateRevoked = "证书已被吊销";
inline constexpr std::string_view certificateInvalid = "证书无效";
inline constexpr std::string_view handshakeRefused = "服务器拒绝了加密连接：%s";
inline constexpr std::string_view handshakeCut = "建立加密连接时连接中断：%s";
inline constexpr std::string_view handshakeTimedOut = "建立加密连接超时";
inline constexpr std::string_view tlsSetupFailed = "无法准备加密连接：%s";
inline constexpr std::string_view caFileUnusable = "无法使用CA证书文件 [%s]：%s";
inline constexpr std::string_view serverFileChanged = "服务器上的文件已改变";
} // namespace text

} // namespace http
