#pragma once
// The engine's own log texts (tasks, connections, the output file) and its time text.

#include "platform/local_time.h"

#include <string>
#include <string_view>

namespace engine::text {

inline constexpr std::string_view retryAfter = "等待%d秒后重试";
inline constexpr std::string_view sizeUnknown = "无法获得文件大小";
inline constexpr std::string_view sizeTooLarge = "文件大小超出最大支持下载长度";
inline constexpr std::string_view protocolNotSupported = "暂时不支持的下载协议";
inline constexpr std::string_view renamedAutomatically = "发现同名文件, 系统自动更名为%s";
inline constexpr std::string_view renameLimitReached = "发现同名文件，超过系统自动更名次数";
inline constexpr std::string_view userGaveUp = "发现同名文件, 用户选择放弃下载";
inline constexpr std::string_view userKeptName = "发现同名文件, 用户更名为%s";
inline constexpr std::string_view restartingChangedFile = "服务器上的文件已改变，重新下载";
inline constexpr std::string_view restartingRangesIgnored = "服务器不支持断点续传，重新下载";
inline constexpr std::string_view restartingUnprovable =
    "无法确认服务器上的文件未变（没有强 ETag 或 Last-Modified），重新下载";
inline constexpr std::string_view continuingFile = "继续下载未完成的文件 %s";
inline constexpr std::string_view partialFileUnusable = "无法打开未完成的文件 %s";
inline constexpr std::string_view fileNotCreated =
    "创建文件错误，超出最大支持下载长度或磁盘不可写或磁盘没有空间或同名文件已存在";

// The local date as "%d年%d月%d日", then the time as "%d时%d分%d秒", or shorter when its
// last parts are 0 ("%d时%d分", "%d时", nothing).
std::string timeText(const platform::LocalTime& time);

} // namespace engine::text
