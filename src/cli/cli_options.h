#pragma once
// The tool's command line: what the user asked for, or why the command line is wrong.

#include "cli/request_setup.h"

#include "cli/checksum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class SameNamePolicy {
    ask,     // ask on a terminal, keep both otherwise
    replace, // --replace
    keep,    // --keep
};

struct CliOptions {
    std::vector<std::string> links;       // the LINK arguments, in order
    std::optional<std::string> inputFile; // -i FILE: a list of links; "-" is standard input
    bool directAddress = false;
    std::string folder = ".";
    std::optional<std::string> name;
    int connections = 5;
    int retries = 999;
    SameNamePolicy sameName = SameNamePolicy::ask;
    bool quiet = false;
    bool verbose = false;
    std::optional<std::string> proxy;         // --proxy URL, checked when the run starts
    bool noProxy = false;                     // --no-proxy
    std::optional<std::string> caCertificate; // --ca-certificate FILE
    bool insecure = false;
    bool continueDownload = false;          // -c: go on with the partial file of an earlier run
    RequestOptions requests;                // -H/--header, --user-agent, --referer, --load-cookies
    std::vector<std::string> commandWords;  // the command line as given, for the hint to rerun
    std::optional<ExpectedDigest> checksum; // --checksum: the digest the finished file must have
    std::int64_t rateLimit = 0;             // --limit-rate, bytes per second; 0: none
    bool jsonProgress = false;              // --progress json
    int jobs = 1;                           // -j: downloads of a list at once
};

// Either options to run with, or an exit status with the text to print first (help and
// version on standard output with status 0, usage errors on standard error with 2).
struct ParsedCommandLine {
    std::optional<CliOptions> options;
    int exitStatus = 0;
    std::string output;
    bool toStandardError = false;
};

[[nodiscard]] ParsedCommandLine parseCommandLine(int argc, const char* const* argv);
