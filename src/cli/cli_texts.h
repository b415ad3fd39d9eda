#pragma once
// Texts of the command-line tool that the window has no counterpart for.

#include <string_view>

inline constexpr std::string_view fileNameMissingText = "请输入文件名！";
inline constexpr std::string_view nameWithSlashText = "文件名不能含有“/”：";
inline constexpr std::string_view nameTooLongText = "文件名太长，无法保存：";
inline constexpr std::string_view folderMissingText = "保存目录不存在：";
inline constexpr std::string_view addressRefusedText = "下载地址无效：";
inline constexpr std::string_view interruptedText = "下载已中断。";
inline constexpr std::string_view reasonText = "原因：";
inline constexpr std::string_view savedAtText = "文件保存在：";
inline constexpr std::string_view sizeUnknownText = "未知";
inline constexpr std::string_view recordUnusableText = "续传记录无法使用";
inline constexpr std::string_view recordUnreadableText = "无法读取";
inline constexpr std::string_view partialFileMismatchText = "未完成的文件不存在或大小不符";
inline constexpr std::string_view nothingToContinueText = "没有可继续的下载，重新开始下载";
inline constexpr std::string_view continuingText = "继续下载未完成的文件：";
inline constexpr std::string_view serverFileChangedText = "服务器上的文件已改变，重新下载：";
inline constexpr std::string_view resumeHintText = "用 -c 重新运行同一命令可继续下载";
inline constexpr std::string_view usageHintText = "Run with --help for more information.";
