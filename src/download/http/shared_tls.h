#pragma once
// One TLS context for every download of a run: made at the first https connection, so that
// a run that never speaks TLS never reads the system's certificate store, and then shared
// with the sessions it remembers, which later connections to the same host resume.

#include "platform/tls.h"

#include <memory>
#include <mutex>
#include <string>

namespace http {

// Thread-safe: the connections of several downloads ask at once.
class SharedTlsContext {
public:
    explicit SharedTlsContext(platform::TlsOptions options) : options_(std::move(options)) {}

    // The context, made on the first call; nothing, with the reason in problem, when it
    // cannot be made (every later call then says the same without trying again).
    std::shared_ptr<platform::TlsContext> get(std::string& problem);

private:
    std::mutex lock_;
    const platform::TlsOptions options_;
    bool tried_ = false;
    std::shared_ptr<platform::TlsContext> context_;
    std::string problem_;
};

// The TLS settings of a download: the options, and the run's shared context when there is
// one; without it each download makes its own context at its first https request.
struct TlsSettings : platform::TlsOptions {
    std::shared_ptr<SharedTlsContext> shared;
};

} // namespace http
