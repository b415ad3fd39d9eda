#pragma once
// The share-link rule: what a link must look like before a folder is chosen or a
// download starts, and which message a rejected link gets. Texts are byte strings in the
// program's code page; the rule compares bytes only.

#include "platform/file_system.h"

#include <string_view>

enum class ShareLinkVerdict {
    accepted,
    empty,        // the box holds nothing at all
    wrongAddress, // anything else that fails, blanks-only included
};

// Accepted when the text, without its trailing blanks, begins with "http://" or "https://"
// and ends in ".swf". The empty/wrong choice looks at the untrimmed text. encoding: the text's
// (the window's GBK, or the tool's UTF-8).
[[nodiscard]] ShareLinkVerdict
judgeShareLink(std::string_view boxText,
               platform::NameEncoding encoding = platform::NameEncoding::gbk);

struct ShareLinkMessage {
    std::string_view text;
    std::string_view caption;
    bool informationIcon; // the empty-link box has one, the wrong-address box none
};

// The message for a rejected verdict; for accepted, an all-empty message.
[[nodiscard]] ShareLinkMessage shareLinkMessage(ShareLinkVerdict verdict);
