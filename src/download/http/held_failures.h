#pragma once
// The observer of a request sent over a connection that waited idle: its server may have
// closed it meanwhile, and then a new connection carries the request without a word. The
// attempt's failures are held back and passed on only when no new connection follows.

#include "download/http/exchange_observer.h"

#include <string>
#include <utility>
#include <vector>

namespace http {

class HeldFailures : public ExchangeObserver {
public:
    explicit HeldFailures(ExchangeObserver& observer) : observer_(observer) {}

    void log(std::string message, LogLevel level) override {
        observer_.log(std::move(message), level);
    }
    bool stopRequested() const override { return observer_.stopRequested(); }
    void failedForGood(std::string reason) override { finalReason_ = std::move(reason); }
    void failed(Failure failure) override { failures_.push_back(std::move(failure)); }

    // The attempt's result stands: its failures reach the observer, in order.
    void passOn() {
        for (Failure& failure : failures_)
            observer_.failed(std::move(failure));
        if (!finalReason_.empty())
            observer_.failedForGood(std::move(finalReason_));
        failures_.clear();
        finalReason_.clear();
    }

private:
    ExchangeObserver& observer_;
    std::vector<Failure> failures_;
    std::string finalReason_;
};

} // namespace http
