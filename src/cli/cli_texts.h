/*
 * Fixed user-facing texts of the command-line tool, grouped by topic as constexpr string views, so
 * they cost no allocation and can be shared by any thread. Texts that end in a colon are printed
 * with a value appended, as the download run does with continuingText followed by the file's path.
 * A few hold printf-style %d placeholders that the caller fills with ints, in the order they
 * appear. usageHintText is the only text written wholly in English.
 */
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
inline constexpr std::string_view proxyRefusedText = "代理服务器地址无效：";
// The proxy*FaultText texts carry no trailing colon and take nothing after them, unlike
// proxyRefusedText, which ends in a colon and takes the refused address.
inline constexpr std::string_view proxySchemeFaultText =
    "只支持 http://、socks5:// 和 socks5h:// 代理服务器，如 http://proxy.example:3128";
inline constexpr std::string_view proxyLoginFaultText =
    "用户名为空、百分号转义有误，或 SOCKS 代理的用户名或密码超过 255 字节";
inline constexpr std::string_view proxyHostFaultText = "缺少主机名，或主机名含有无效字符";
inline constexpr std::string_view proxyPortFaultText = "端口应为 1 到 65535 的数字";
inline constexpr std::string_view proxyPathFaultText = "代理服务器地址不能含有路径";
inline constexpr std::string_view proxyBracketsFaultText =
    "IPv6 地址应写在方括号中，如 http://[::1]:3128";
inline constexpr std::string_view caFileRefusedText = "无法使用CA证书文件：";
inline constexpr std::string_view insecureWarningText =
    "警告：不验证服务器的证书（--insecure），连接可能被冒充或窃听。";
// The texts from here to partialFileMismatchText end in no colon and are reason texts, not message
// heads.
inline constexpr std::string_view recordUnusableText = "续传记录无法使用";
inline constexpr std::string_view recordUnreadableText = "无法读取";
inline constexpr std::string_view partialFileMismatchText = "未完成的文件不存在或大小不符";
inline constexpr std::string_view notOwnPlainFileText =
    "记录或未完成的文件不属于当前用户，或不是只有一个名字的普通文件";
inline constexpr std::string_view recordNamesOtherFileText = "记录没有写明它属于这个文件";
inline constexpr std::string_view nothingToContinueText = "没有可继续的下载，重新开始下载";
inline constexpr std::string_view continuingText = "继续下载未完成的文件：";
// When the engine restarts a partial file, the run picks unprovableRestartText if the file's
// record holds no validator, else this one, and appends the path in both cases.
inline constexpr std::string_view serverFileChangedText = "服务器上的文件已改变，重新下载：";
inline constexpr std::string_view rangesIgnoredRestartText = "服务器不支持断点续传，重新下载：";
inline constexpr std::string_view unprovableRestartText =
    "服务器没有给出强 ETag 或 Last-Modified，无法确认文件未变，重新下载：";
// Tells the user how to continue later, so it holds the option name -c literally.
inline constexpr std::string_view resumeHintText = "用 -c 重新运行同一命令可继续下载";
inline constexpr std::string_view usageHintText = "Run with --help for more information.";

// Checksums.
inline constexpr std::string_view checksumMismatchText = "文件的校验和不符，文件保留在：";
// These two end in a space, not a colon: the digest's text follows on the same line.
inline constexpr std::string_view checksumExpectedText = "应为 ";
inline constexpr std::string_view checksumActualText = "实为 ";
inline constexpr std::string_view checksumUnreadableText = "无法读取文件以计算校验和：";
inline constexpr std::string_view checksumMatchesText = "校验和相符";
inline constexpr std::string_view checksumMalformedText =
    "校验和应写作 checksum=TYPE=HEX（TYPE 为 sha-256、sha-512、sha-1 或 md5）：";

// Lists of links.
inline constexpr std::string_view listUnreadableText = "无法读取链接列表：";
inline constexpr std::string_view listEmptyText = "链接列表中没有链接：";
inline constexpr std::string_view nameWithSeveralLinksText =
    "-o 只能用于一个链接；链接列表中可在链接后写上各自的文件名";
// One %d, the line number in the list.
inline constexpr std::string_view listLineText = "链接列表第 %d 行";
inline constexpr std::string_view controlCharactersText = "含有控制字符，无法使用";
// Three %d in order: downloads in all, succeeded, failed; notStartedText adds a fourth count and
// is written to follow this sentence directly.
inline constexpr std::string_view summaryText = "共 %d 个下载：成功 %d 个，失败 %d 个";
inline constexpr std::string_view notStartedText = "，未开始 %d 个";

// The line that tells why a download waits, instead of its speed.
inline constexpr std::string_view retryWaitText = "等待第 %d 次重试";

// Header lines and cookies the user adds to the requests.
inline constexpr std::string_view headerRefusedText = "无法使用的请求头：";
inline constexpr std::string_view headerLineBreakText = "含有回车、换行或空字符";
inline constexpr std::string_view headerNoColonText = "应写成“名称: 值”";
inline constexpr std::string_view headerBadNameText = "名称为空或含有无效字符";
inline constexpr std::string_view headerBadValueText = "值含有控制字符";
inline constexpr std::string_view headerEngineOwnedText = "这个请求头由下载程序自己设置";
inline constexpr std::string_view cookieFileUnreadableText = "无法读取 Cookie 文件：";
// Each of the two cookie texts takes the line number for its %d, then the offending line after its
// colon.
inline constexpr std::string_view cookieFileBreakText =
    "Cookie 文件第 %d 行含有回车或空字符，无法使用：";
inline constexpr std::string_view cookieLineSkippedText =
    "Cookie 文件第 %d 行不是有效的 Cookie，已跳过：";
