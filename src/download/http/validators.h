#pragma once
// A server's validators (ETag, Last-Modified): which of them may condition a range request
// (If-Range), and whether a later reply shows the same file as the first one did.

#include <string>
#include <string_view>

namespace http {

// A weak ETag ("W/" in front) names a file only loosely: it may not be used in If-Range.
[[nodiscard]] bool isStrongEntityTag(std::string_view entityTag);

// The validator for If-Range: the strong ETag, else the Last-Modified date (which may serve
// there as well), else empty: then nothing can prove that two replies are of one file.
[[nodiscard]] std::string ifRangeValidator(std::string_view entityTag,
                                           std::string_view lastModified);

// Whether a reply's validators (replyTag, replyDate) show the file that the first reply's
// (firstTag, firstDate) named: the same ETag, or none on both sides; the same date when the
// reply gives one; and, when the date is what proves sameness, the date itself.
[[nodiscard]] bool sameFileValidators(std::string_view firstTag, std::string_view firstDate,
                                      std::string_view replyTag, std::string_view replyDate);

} // namespace http
