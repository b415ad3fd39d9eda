// The share-link rule and the video address, in the window's GBK and in the UTF-8 that the
// command-line tool is given. Input: one token per byte (an ASCII character, a segment the
// rule looks for, or a character of two GBK bytes), so that the same link exists in both
// encodings; a model that works character by character says what both must give.
//
// Properties: the window's verdict and address are the model's; the tool's verdict for the
// same link in UTF-8 is the same, and so is its address, converted; on raw bytes an
// accepted link starts with "http://" or "https://".

#include "fuzz_support.h"
#include "links/share_link.h"
#include "links/video_address.h"

#include <iconv.h>

#include <array>
#include <optional>
#include <vector>

namespace {

using fuzzing::require;

// What the command-line tool applies to the link the user typed, in UTF-8. Kept in one
// place, so that the harness follows the tool when the tool's rule changes.
ShareLinkVerdict toolVerdict(std::string_view utf8Link) {
    return judgeShareLink(utf8Link, platform::NameEncoding::utf8);
}
std::string toolAddress(std::string_view utf8Link) {
    return deriveVideoAddress(utf8Link, platform::NameEncoding::utf8);
}

struct Character {
    std::string gbk;
    std::string utf8;
    bool ascii() const { return gbk.size() == 1; }
};

std::optional<std::string> converted(const char* from, const char* to, std::string_view text) {
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input(text);
    std::string output(text.size() * 4 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

// The segments the rule looks for, then characters of two GBK bytes: the full-width blank,
// common characters, and characters whose second byte is an ASCII letter or '\\' or '|'.
std::vector<std::vector<Character>> makeTokens() {
    std::vector<std::vector<Character>> tokens;
    for (std::string_view word : {"http://", ".swf", "/e/", "/sid/", "/uid/", "/", ".", " "}) {
        std::vector<Character> characters;
        for (char c : word)
            characters.push_back({std::string(1, c), std::string(1, c)});
        tokens.push_back(characters);
    }
    static constexpr std::array<std::string_view, 10> pairs{
        "\xA1\xA1", "\xD6\xD0", "\xCE\xC4", "\x81\x65", "\x81\x73",
        "\x81\x77", "\x81\x5C", "\x81\x7C", "\xB0\xA1", "\xE4\xB8"};
    for (std::string_view gbk : pairs)
        if (std::optional<std::string> utf8 = converted("GBK", "UTF-8", gbk))
            tokens.push_back({
                {std::string(gbk), *utf8}
            });
    return tokens;
}

std::vector<Character> linkOf(std::string_view input) {
    static const std::vector<std::vector<Character>> tokens = makeTokens();
    std::vector<Character> link;
    for (char c : input) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x60) {
            std::string ascii(1, static_cast<char>(0x20 + byte));
            link.push_back({ascii, ascii});
        } else {
            const auto& token = tokens[(byte - 0x60) % tokens.size()];
            link.insert(link.end(), token.begin(), token.end());
        }
    }
    return link;
}

// Index of the first (or last) character where needle begins, or -1.
int find(const std::vector<Character>& link, std::string_view needle, bool last) {
    int found = -1;
    for (std::size_t i = 0; i + needle.size() <= link.size(); ++i) {
        bool matches = true;
        for (std::size_t k = 0; k < needle.size() && matches; ++k)
            matches = link[i + k].gbk == std::string(1, needle[k]);
        if (matches && (found = static_cast<int>(i), !last))
            break;
    }
    return found;
}

ShareLinkVerdict modelVerdict(std::vector<Character> link) {
    if (link.empty())
        return ShareLinkVerdict::empty;
    while (!link.empty() && (link.back().gbk == " " || link.back().gbk == "\xA1\xA1"))
        link.pop_back();
    bool accepted = (find(link, "http://", false) == 0 || find(link, "https://", false) == 0) &&
                    link.size() >= 4 &&
                    find(link, ".swf", true) == static_cast<int>(link.size()) - 4;
    return accepted ? ShareLinkVerdict::accepted : ShareLinkVerdict::wrongAddress;
}

struct ModelAddress {
    std::string gbk;
    std::string utf8;
    bool splitsCharacter = false; // the byte after "/e/" leads a two-byte character
};

ModelAddress modelAddress(std::vector<Character> link) {
    int sid = find(link, "/sid/", false);
    int uid = sid == -1 ? -1 : find(link, "/uid/", false);
    ModelAddress address;
    if (sid != -1 && uid != -1) {
        // An https link keeps its video on https.
        address.gbk = address.utf8 = idFormBaseAddress();
        if (find(link, "https://", false) == 0 && address.gbk.starts_with("http://"))
            address.gbk = address.utf8 = "https://" + address.gbk.substr(7);
        for (int i = sid + 5; i < uid; ++i) {
            address.gbk += link[i].gbk;
            address.utf8 += link[i].utf8;
        }
        address.gbk += ".mp4";
        address.utf8 += ".mp4";
        return address;
    }
    if (int swf = find(link, ".swf", true); swf != -1)
        for (int k = 0; k < 4; ++k)
            link[swf + k] = {std::string(1, ".mp4"[k]), std::string(1, ".mp4"[k])};
    if (int e = find(link, "/e/", true); e != -1) {
        std::size_t after = static_cast<std::size_t>(e) + 3;
        if (after == link.size())
            link.push_back({"6", "6"});
        else if (link[after].ascii())
            link[after] = {"6", "6"};
        else {
            address.splitsCharacter = true;
            link[after].gbk[0] = '6';
        }
    }
    for (const Character& c : link) {
        address.gbk += c.gbk;
        address.utf8 += c.utf8;
    }
    return address;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view raw = fuzzing::bytesOf(data, size);
    if (judgeShareLink(raw) == ShareLinkVerdict::accepted)
        require(raw.starts_with("http://") || raw.starts_with("https://"),
                "an accepted link starts with http:// or https://", raw);
    (void)deriveVideoAddress(raw);

    std::vector<Character> link = linkOf(raw);
    std::string gbk;
    std::string utf8;
    for (const Character& c : link) {
        gbk += c.gbk;
        utf8 += c.utf8;
    }
    ShareLinkVerdict verdict = modelVerdict(link);
    ModelAddress address = modelAddress(link);
    require(judgeShareLink(gbk) == verdict, "the window judges the link by the rule", gbk);
    require(deriveVideoAddress(gbk) == address.gbk, "the window derives the address by the rule",
            gbk);
    require(toolVerdict(utf8) == verdict, "the tool judges a UTF-8 link as the window does", utf8);
    if (verdict == ShareLinkVerdict::accepted && !address.splitsCharacter)
        require(toolAddress(utf8) == address.utf8,
                "the tool derives the same address from a UTF-8 link as the window", utf8);
    return 0;
}
