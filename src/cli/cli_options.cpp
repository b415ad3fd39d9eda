/*
 * Builds a CLI11 parser, parses argv and turns the result into CliOptions. Options whose presence
 * matters are bound to local strings, and their CLI::Option pointers are kept. After parsing, such
 * a value is copied into its field only when count() shows it was given. Every describe step must
 * run before parse, and the take and apply steps after it. A parse error, --help or --version
 * returns early with CLI11's text, a status and the stream the text belongs on.
 */
#include "cli/cli_options.h"

#include "cli/exit_status.h"
#include "cli/rate_text.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

// SWFDL_VERSION is joined by string-literal concatenation, so it must expand to a string literal.
constexpr const char* versionText = "swfdl " SWFDL_VERSION;
// More downloads at once than this gain nothing from one machine and flood the server.
constexpr int maxJobs = 32;

// What the parser fills besides the options themselves.
struct Flags {
    // Each pointer is owned by the CLI::App that made it and is read only before parseCommandLine
    // returns, while that app still lives.
    CLI::Option* replace = nullptr;
    CLI::Option* keep = nullptr;
    CLI::Option* name = nullptr;
    CLI::Option* inputFile = nullptr;
    CLI::Option* proxy = nullptr;
    CLI::Option* caCertificate = nullptr;
    // Set by the flags themselves; excludes() makes CLI11 reject both at once, so at most one is
    // true after parsing.
    bool replaceGiven = false;
    bool keepGiven = false;
    std::string caFile;
};

// The URL goes into the caller's local string and reaches options.proxy only if --proxy was given;
// --no-proxy is bound straight to options.
void describeProxyOptions(CLI::App& app, CliOptions& options, std::string& proxy, Flags& flags) {
    flags.proxy = app.add_option("--proxy", proxy,
                                 "use the proxy URL: http://[USER:PASSWORD@]HOST:PORT, or "
                                 "socks5:// (names looked up here) or socks5h:// (names "
                                 "looked up by the proxy) with the same parts; default: the "
                                 "http_proxy / https_proxy / all_proxy / no_proxy variables "
                                 "(HTTPS_PROXY, ALL_PROXY and NO_PROXY too, never HTTP_PROXY), "
                                 "as curl reads them")
                      ->type_name("URL");
    CLI::Option* none =
        app.add_flag("--no-proxy", options.noProxy, "use no proxy, whatever the variables say");
    // Giving both --proxy and --no-proxy is a parse error, which parseCommandLine reports with the
    // usage status.
    flags.proxy->excludes(none);
}

void describeTlsOptions(CLI::App& app, CliOptions& options, std::string& caFile, Flags& flags) {
    // The file name is held in Flags.caFile and copied into options only when the option was
    // given.
    flags.caCertificate =
        app.add_option(
               "--ca-certificate", caFile,
               "trust the CA certificates in FILE (PEM) in addition to the system's; FILE is "
               "checked before the first request, the system's store is read at the "
               "run's first https connection")
            ->type_name("FILE");
    app.add_flag("--insecure", options.insecure,
                 "do not verify the server's certificate (a warning is printed)");
}

// The options that add to every request; the single ones count only when given.
struct RequestFlags {
    // The texts are bound to the options; the pointers tell takeRequestOptions whether each was
    // given.
    CLI::Option* userAgent = nullptr;
    CLI::Option* referer = nullptr;
    CLI::Option* cookieFile = nullptr;
    std::string userAgentText;
    std::string refererText;
    std::string cookieFileText;
};

void describeRequestOptions(CLI::App& app, RequestOptions& options, RequestFlags& flags) {
    // Each occurrence adds one header to the vector; allow_extra_args(false) keeps one value per
    // -H, so a following word is not taken as another header.
    app.add_option("-H,--header", options.headers,
                   "add this header to every request of the download (repeatable); a header "
                   "the engine itself sets (User-Agent, Referer, Cookie) is replaced by it")
        ->type_name("\"NAME: VALUE\"")
        ->allow_extra_args(false);
    flags.userAgent = app.add_option("--user-agent", flags.userAgentText, "the User-Agent header")
                          ->type_name("TEXT");
    flags.referer =
        app.add_option("--referer", flags.refererText, "the Referer header")->type_name("URL");
    flags.cookieFile =
        app.add_option("--load-cookies", flags.cookieFileText,
                       "send the matching cookies from FILE (Netscape cookies.txt, as browsers' "
                       "export add-ons and video-site tools write it)")
            ->type_name("FILE");
}

void takeRequestOptions(const RequestFlags& flags, RequestOptions& options) {
    // An option not given leaves its field as it was.
    if (flags.userAgent->count() > 0)
        options.userAgent = flags.userAgentText;
    if (flags.referer->count() > 0)
        options.referer = flags.refererText;
    if (flags.cookieFile->count() > 0)
        options.cookieFile = flags.cookieFileText;
}

// What the output options give, as typed; checked by their validators.
struct OutputTexts {
    // Empty means not given; a given text has already passed its validator, so the apply step
    // parses it again without checking.
    std::string checksum;
    std::string rate;
    std::string progress;
};

void describeOutputOptions(CLI::App& app, OutputTexts& texts) {
    app.add_option("--checksum", texts.checksum,
                   "check the finished file: sha-256, sha-512, sha-1 or md5; a mismatch fails "
                   "the download (exit 1), names both digests and leaves the file at its "
                   "download name; a line of a list (-i) may end with its own "
                   "checksum=TYPE=HEX")
        ->type_name("TYPE=HEX")
        ->check(CLI::Validator(
            [](const std::string& text) {
        // An empty string tells CLI11 the value passed; any other text is the error message shown.
        return parseExpectedDigest(text) ? std::string()
                                         : "expected TYPE=HEX with TYPE sha-256, sha-512, "
                                           "sha-1 or md5 and the digest's hex digits";
            },
            ""));
    app.add_option("--limit-rate", texts.rate,
                   "at most RATE bytes per second over all connections (suffixes K and M, "
                   "1024-based)")
        ->type_name("RATE")
        ->check(CLI::Validator(
            [](const std::string& text) {
        return parseRate(text) ? std::string() : "expected a rate above 0 such as 500K or 8M";
            },
            ""));
    // IsMember limits the value to json, so after parsing the text is either empty or json.
    app.add_option("--progress", texts.progress,
                   "json: progress for programs on standard output, nothing else there: one "
                   "object per line, every second and at each change of state, "
                   "{\"state\": \"receiving\"|\"waiting\"|\"done\"|\"failed\", \"bytes\": N, "
                   "\"total\": N or null, \"speed\": N, \"connections\": N, \"retry\": N, "
                   "\"reason\": TEXT or null, \"path\": TEXT} (bytes, bytes per second, UTF-8); "
                   "the last line adds \"exit\": the tool's exit status; with -i each line adds "
                   "\"index\": the link's place in the list, and a last line without it gives "
                   "the list's status")
        ->type_name("json")
        ->check(CLI::IsMember({"json"}));
}

void applyOutputOptions(const OutputTexts& texts, CliOptions& options) {
    // A non-empty text here has passed its validator during parsing, so parsing it again yields a
    // value.
    if (!texts.checksum.empty())
        options.checksum = parseExpectedDigest(texts.checksum);
    if (!texts.rate.empty())
        options.rateLimit = parseRate(texts.rate).value_or(0);
    // If --progress was not given, the text is empty and jsonProgress is false.
    options.jsonProgress = texts.progress == "json";
}

// What the parser fills besides the options' own fields.
struct Values {
    // Bound values of -o and -i, copied into options only when the option was given.
    std::string name;
    std::string inputFile;
};

void describeOptions(CLI::App& app, CliOptions& options, Values& values, Flags& flags) {
    app.description(
        "Downloads the MP4 video behind a share link (http://...swf), or any "
        "http:// or https:// file with --url, over parallel connections. Several links are "
        "downloaded one after another, or several at once with -j.");
    app.set_version_flag("--version", versionText);
    // Positional: every word that no option takes is collected into links, in order.
    app.add_option("LINK", options.links,
                   "share link, or with --url the file's own http:// or https:// address");
    app.add_flag("--url", options.directAddress,
                 "LINK is the direct address of the file: no link check, no address derivation");
    flags.inputFile =
        app.add_option(
               "-i,--input-file", values.inputFile,
               "read links from FILE (one per line; \"LINK NAME\" gives the name; blank "
               "lines and lines starting with \"#\" are skipped; \"-\" is standard "
               "input); downloaded one after another (see -j); a summary at the end; exit 0 only "
               "if every download succeeded")
            ->type_name("FILE");
    // Range makes CLI11 reject 0 or more than maxJobs as a usage error.
    app.add_option("-j,--jobs", options.jobs,
                   "at most N downloads of the list at once (default 1); each keeps its own "
                   "lines, tagged [K/TOTAL] when several run together")
        ->type_name("N")
        ->check(CLI::Range(1, maxJobs));
    app.add_option("-d,--dir", options.folder, "save folder (default: the current directory)")
        ->type_name("DIR");
    flags.name = app.add_option("-o,--name", values.name,
                                "final name without extension: the finished file becomes "
                                "DIR/NAME.mp4 (default: the name the download got); one link only")
                     ->type_name("NAME");
    app.add_option("-n,--connections", options.connections, "parallel connections (default 5)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    app.add_option("--retries", options.retries, "retry budget per connection (default 999)")
        ->type_name("N")
        ->check(CLI::Range(0, 999999));
    flags.replace =
        app.add_flag("--replace", flags.replaceGiven, "replace an existing DIR/NAME.mp4");
    flags.keep = app.add_flag("--keep", flags.keepGiven,
                              "keep an existing DIR/NAME.mp4 and save the download as "
                              "DIR/NAME_<n>.mp4");
    // Both flags at once are a parse error; when neither is given, sameName keeps its default.
    flags.replace->excludes(flags.keep);
    app.add_flag("-c,--continue", options.continueDownload,
                 "resume: if DIR holds the partial file of an earlier run of the same address "
                 "together with its record, fetch only what is missing; otherwise start afresh");
    app.add_flag("-q,--quiet", options.quiet, "no progress output");
    app.add_flag("-v,--verbose", options.verbose, "print the engine's log lines");
    // The TLS options are described here; the proxy, request and output ones are described by
    // parseCommandLine's own calls.
    describeTlsOptions(app, options, flags.caFile, flags);
    app.footer("Without --replace or --keep an existing DIR/NAME.mp4 is asked about on a "
               "terminal and kept otherwise; it is never overwritten silently.\n"
               "Exit status: 0 when the complete file is at its final path (for several "
               "links: every file), 1 when a download failed or is incomplete, 2 for usage "
               "errors and a rejected single link.");
}

} // namespace

// All options are described before parsing, so app.parse fills every bound variable; these locals
// must outlive the parse, which is why they live in this frame.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    CLI::App app("swfdl", "swfdl");
    CliOptions options;
    Values values;
    std::string proxy;
    Flags flags;
    describeOptions(app, options, values, flags);
    describeProxyOptions(app, options, proxy, flags);
    RequestFlags requestFlags;
    describeRequestOptions(app, options.requests, requestFlags);
    OutputTexts outputTexts;
    describeOutputOptions(app, outputTexts);

    ParsedCommandLine parsed;
    try {
        // CLI11 throws for errors, and also for --help and --version.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        // app.exit writes the help, version or error text to the streams and returns 0 for help
        // and version and another value for errors. The text of the matching stream is handed back
        // with the place it should be printed.
        const int cliStatus = app.exit(error, out, err);
        parsed.exitStatus = cliStatus == 0 ? exitSuccess : exitUsage;
        parsed.output = cliStatus == 0 ? out.str() : err.str();
        parsed.toStandardError = cliStatus != 0;
        return parsed;
    }
    // The -o and -i texts reach options only when the option was given, even if it was given
    // empty.
    if (flags.name->count() > 0)
        options.name = values.name;
    if (flags.inputFile->count() > 0)
        options.inputFile = values.inputFile;
    if (flags.proxy->count() > 0)
        options.proxy = proxy;
    if (flags.caCertificate->count() > 0)
        options.caCertificate = flags.caFile;
    takeRequestOptions(requestFlags, options.requests);
    if (flags.replaceGiven)
        options.sameName = SameNamePolicy::replace;
    else if (flags.keepGiven)
        options.sameName = SameNamePolicy::keep;
    applyOutputOptions(outputTexts, options);
    // The whole argv, program name included, is kept word for word.
    options.commandWords.assign(argv, argv + argc);
    parsed.options = options;
    return parsed;
}
