#pragma once
// What an exchange needs from the connection it works for.

#include "download/failure.h"
#include "download/http/http_texts.h"
#include "download/http/log_level.h"

#include <string>

namespace http {

// What the exchange needs from the connection it works for; called on that connection's
// thread.
class ExchangeObserver {
public:
    virtual void log(std::string message, LogLevel level) = 0;
    virtual bool stopRequested() const = 0;
    // No later try could pass (the server's certificate was rejected, the proxy wants a
    // login): the exchange ends fatally, and reason (the error line just logged) is what the
    // user is to be told.
    virtual void failedForGood(std::string reason) = 0;
    // A step failed; more may follow (a retry, another address). By default the failure is
    // logged in the window's wording, at error level.
    virtual void failed(Failure failure) { log(failureText(failure), LogLevel::error); }

protected:
    ~ExchangeObserver() = default;
};

} // namespace http
