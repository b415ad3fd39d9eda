#pragma once
// The log texts of the HTTP exchange, with the level each is logged at. "%s" and "%d" mark
// where fillText puts its arguments.

#include <initializer_list>
#include <string>
#include <string_view>

namespace http {

enum class LogLevel : int {
    progress = 0,
    sent = 1,
    received = 2,
    error = 3,
};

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
inline constexpr std::string_view unsupportedTransferCoding = "暂时不支持的传输编码 [%s]";
inline constexpr std::string_view unsupportedStatus = "暂时不支持的返回, 返回号[%d]";
inline constexpr std::string_view serverFileChanged = "服务器上的文件已改变";
} // namespace text

} // namespace http
