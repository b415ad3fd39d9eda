#include "ui/caption.h"

#include "text/xor_bytes.h"

namespace ui {
namespace {

constexpr int captionKey = 0x5A;

// "视频下载器" in GBK, each byte XOR captionKey.
constexpr char captionCipher[] = "\x90\x89\x9c\xef\x95\x98\x8e\x82\x9c\xad";

} // namespace

std::string_view storedCaption() {
    return {captionCipher, sizeof captionCipher - 1};
}

std::string windowCaption() {
    return xorBytes(storedCaption(), captionKey);
}

} // namespace ui
