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
inline constexpr std::string_view caFileRefusedText = "无法使用CA证书文件：";
inline constexpr std::string_view insecureWarningText =
    "警告：不验证服务器的证书（--insecure），连接可能被冒充或窃听。";
inline constexpr std::string_view usageHintText = "Run with --help for more information.";
