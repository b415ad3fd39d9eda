#include "download/http/validators.h"

namespace http {

bool isStrongEntityTag(std::string_view entityTag) {
    return !entityTag.empty() && !entityTag.starts_with("W/");
}

std::string ifRangeValidator(std::string_view entityTag, std::string_view lastModified) {
    return std::string(isStrongEntityTag(entityTag) ? entityTag : lastModified);
}

// A 206 must repeat the ETag a 200 would carry; it may leave the date out, unless the date
// was the condition it answered.
bool sameFileValidators(std::string_view firstTag, std::string_view firstDate,
                        std::string_view replyTag, std::string_view replyDate) {
    if (replyTag != firstTag)
        return false;
    if (!replyDate.empty())
        return replyDate == firstDate;
    return isStrongEntityTag(firstTag) || firstDate.empty();
}

} // namespace http
