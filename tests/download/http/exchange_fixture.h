/*
 * Helpers the exchange tests share. RecordingObserver keeps every log line and final failure
 * reason the exchange reports, quickSettings gives two-second limits, and sessionFor builds a
 * session from an address text with an optional proxy.
 */
#pragma once
// What the exchange tests share: an observer that records the log, short time limits and a
// session for an address.

#include "download/http/exchange.h"
#include "download/http/http_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Every member that reads or writes lines_ or finalReasons_ takes lock_ first. stop is an atomic
// that the tests set and stopRequested reads.
class RecordingObserver : public http::ExchangeObserver {
public:
    void log(std::string message, http::LogLevel level) override {
        std::lock_guard guard(lock_);
        lines_.push_back({std::move(message), level});
    }
    bool stopRequested() const override { return stop; }
    void failedForGood(std::string reason) override {
        std::lock_guard guard(lock_);
        finalReasons_.push_back(std::move(reason));
    }
    std::vector<std::string> finalReasons() const {
        std::lock_guard guard(lock_);
        return finalReasons_;
    }

    // Matches the whole message and its level exactly; a line that only contains the text does not
    // count.
    bool logged(std::string_view message, http::LogLevel level) const {
        std::lock_guard guard(lock_);
        for (const auto& line : lines_)
            if (line.first == message && line.second == level)
                return true;
        return false;
    }
    std::size_t count() const {
        std::lock_guard guard(lock_);
        return lines_.size();
    }
    std::size_t errorCount() const {
        std::lock_guard guard(lock_);
        std::size_t count = 0;
        for (const auto& line : lines_)
            count += line.second == http::LogLevel::error ? 1 : 0;
        return count;
    }
    // Writes one line per entry: the level as its enum number, then the message. The tests print
    // it as failure text.
    std::string all() const {
        std::lock_guard guard(lock_);
        std::string text;
        for (const auto& line : lines_)
            text += std::to_string(static_cast<int>(line.second)) + ": " + line.first + "\n";
        return text;
    }

    std::atomic<bool> stop{false};

private:
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, http::LogLevel>> lines_;
    std::vector<std::string> finalReasons_;
};

inline http::ExchangeSettings quickSettings() {
    http::ExchangeSettings settings;
    settings.connectTimeout = std::chrono::milliseconds(2000);
    settings.sendTimeout = std::chrono::milliseconds(2000);
    settings.receiveTimeout = std::chrono::milliseconds(2000);
    return settings;
}

// The optional proxy text is passed straight to makeSession. An address that cannot be split still
// records a test failure through EXPECT_TRUE.
inline http::HttpSession sessionFor(const std::string& address,
                                    const std::optional<std::string>& proxy = std::nullopt) {
    auto parts = http::splitAddress(address);
    EXPECT_TRUE(parts) << address;
    return http::makeSession(*parts, address, proxy, std::nullopt);
}

} // namespace testsupport
