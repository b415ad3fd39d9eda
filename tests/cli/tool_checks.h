#pragma once
// What the tests of the built tool share: the check of how a run ended, and the proxy
// variables taken away so that the machine's own never steer a loopback download.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// The run (a RunOutput) ended by itself, with status; its standard error tells why not.
#define EXPECT_EXIT_STATUS(result, status)                                                         \
    do {                                                                                           \
        ASSERT_TRUE((result).finished) << (result).err;                                            \
        EXPECT_EQ((result).exitStatus, status) << (result).err;                                    \
    } while (0)

namespace tooltest {

inline constexpr const char* proxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                                 "HTTPS_PROXY", "no_proxy",   "NO_PROXY",
                                                 "all_proxy",   "ALL_PROXY"};

inline void clearProxyVariables() {
    for (const char* name : proxyVariables)
        ::unsetenv(name);
}

// Sets environment variables for the tool a test starts, and takes every proxy variable
// away again at the end (the machine's own included).
class ProxyVariables {
public:
    ProxyVariables() { clearProxyVariables(); }
    ~ProxyVariables() { clearProxyVariables(); }
    ProxyVariables(const ProxyVariables&) = delete;
    ProxyVariables& operator=(const ProxyVariables&) = delete;
    void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
};

// Sets an environment variable for the tools a test starts.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedVariable() { ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

// For tests of ranges and connections: the tool splits a file of kilobytes as it splits a
// large one, instead of fetching it over one connection.
class SplitsSmallFiles {
    ScopedVariable part_{"SWFDL_TEST_SMALLEST_PART", "1"};
};

} // namespace tooltest
