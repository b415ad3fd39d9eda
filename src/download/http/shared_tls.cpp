/*
 * Makes the context at most once under the lock; a failure's reason is kept and handed to every
 * later caller without retrying.
 */
#include "download/http/shared_tls.h"

namespace http {

std::shared_ptr<platform::TlsContext> SharedTlsContext::get(std::string& problem) {
    std::lock_guard guard(lock_);
    if (!tried_) {
        tried_ = true;
        context_ = platform::TlsContext::create(options_, problem_);
    }
    if (!context_)
        problem = problem_;
    return context_;
}

} // namespace http
