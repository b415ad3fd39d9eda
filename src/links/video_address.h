#pragma once
// Turns a share link into the direct address of the video behind it. Two forms:
//  - id form: the link holds "/sid/" and "/uid/"; the address is the file host's base
//    address (on https when the link is), the id between the two segments, then ".mp4";
//  - player form: any other link; its last ".swf" becomes ".mp4" and the byte after its
//    last "/e/" becomes the digit 6.
// Every link gives some address; nothing is rejected here. Works on bytes (GBK-aware).

#include "platform/file_system.h"

#include <string>
#include <string_view>

// The video address for the untrimmed share-link text, scanned character by character in
// its encoding (the window's GBK, or the tool's UTF-8).
[[nodiscard]] std::string
deriveVideoAddress(std::string_view link,
                   platform::NameEncoding encoding = platform::NameEncoding::gbk);

// The id form's base address, unscrambled at each call from the bytes the program holds.
[[nodiscard]] std::string idFormBaseAddress();
