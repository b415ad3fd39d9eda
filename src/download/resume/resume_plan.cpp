/*
 * Asks If-Range's validator choice whether the partial file can prove sameness.
 */
#include "download/resume/resume_plan.h"

#include "download/http/validators.h"

namespace engine {

bool canProveSameFile(const PartialFile& partial) {
    return !http::ifRangeValidator(partial.entityTag, partial.lastModified).empty();
}

} // namespace engine
