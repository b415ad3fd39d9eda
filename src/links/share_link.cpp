/*
 * Applies the share-link rule and picks the message for a rejected link. judgeShareLink trims
 * trailing blanks before checking the scheme and suffix, but chooses empty or wrong on the raw
 * text. shareLinkMessage turns that verdict into text, caption and icon.
 */
#include "links/share_link.h"

#include "links/gbk_text.h"

namespace {

// Players hand out links of either scheme; the rest of the rule is the same for both.
constexpr std::string_view linkPrefixes[] = {"http://", "https://"};
constexpr std::string_view linkSuffix = ".swf";

constexpr std::string_view emptyLinkText = "请先输入网址";
constexpr std::string_view wrongAddressText = "网址错误，请输入swf分享链接";
constexpr std::string_view wrongAddressCaption = "网址错误";

} // namespace

ShareLinkVerdict judgeShareLink(std::string_view boxText, platform::NameEncoding encoding) {
    const std::string_view link = trimTrailingBlanks(boxText, encoding);
    for (std::string_view prefix : linkPrefixes)
        if (link.starts_with(prefix) && link.ends_with(linkSuffix))
            return ShareLinkVerdict::accepted;
    // A box holding only blanks trims to nothing yet is not empty, so it gets wrongAddress.
    return boxText.empty() ? ShareLinkVerdict::empty : ShareLinkVerdict::wrongAddress;
}

ShareLinkMessage shareLinkMessage(ShareLinkVerdict verdict) {
    switch (verdict) {
    case ShareLinkVerdict::empty:
        return {emptyLinkText, emptyLinkText, true};
    case ShareLinkVerdict::wrongAddress:
        return {wrongAddressText, wrongAddressCaption, false};
    case ShareLinkVerdict::accepted:
        break;
    }
    // accepted falls through to an all-empty message.
    return {};
}
