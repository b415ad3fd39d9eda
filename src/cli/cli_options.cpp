#include "cli/cli_options.h"

#include "cli/exit_status.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

constexpr const char* versionText = "swfdl " SWFDL_VERSION;

// What the parser fills besides the options themselves.
struct Flags {
    CLI::Option* replace = nullptr;
    CLI::Option* keep = nullptr;
    CLI::Option* name = nullptr;
    CLI::Option* link = nullptr;
    bool replaceGiven = false;
    bool keepGiven = false;
};

void describeOptions(CLI::App& app, CliOptions& options, std::string& name, Flags& flags) {
    app.description("Downloads the MP4 video behind a share link (http://...swf), or any "
                    "http:// file with --url, over parallel connections.");
    app.set_version_flag("--version", versionText);
    flags.link = app.add_option("LINK", options.link,
                                "share link, or with --url the file's own http:// address");
    app.add_flag("--url", options.directAddress,
                 "LINK is the direct address of the file: no link check, no address derivation");
    app.add_option("-d,--dir", options.folder, "save folder (default: the current directory)")
        ->type_name("DIR");
    flags.name = app.add_option("-o,--name", name,
                                "final name without extension: the finished file becomes "
                                "DIR/NAME.mp4 (default: the name the download got)")
                     ->type_name("NAME");
    app.add_option("-n,--connections", options.connections, "parallel connections (default 5)")
        ->type_name("N")
        ->check(CLI::Range(1, 16));
    app.add_option("--retries", options.retries, "retry budget per connection (default 999)")
        ->type_name("N")
        ->check(CLI::Range(0, 999999));
    flags.replace = app.add_flag("--replace", flags.replaceGiven,
                                 "replace an existing DIR/NAME.mp4");
    flags.keep = app.add_flag("--keep", flags.keepGiven,
                              "keep an existing DIR/NAME.mp4 and save the download as "
                              "DIR/NAME_<n>.mp4");
    flags.replace->excludes(flags.keep);
    app.add_flag("-c,--continue", options.continueDownload,
                 "resume: if DIR holds the partial file of an earlier run of the same address "
                 "together with its record, fetch only what is missing; otherwise start afresh");
    app.add_flag("-q,--quiet", options.quiet, "no progress output");
    app.add_flag("-v,--verbose", options.verbose, "print the engine's log lines");
    app.footer("Without --replace or --keep an existing DIR/NAME.mp4 is asked about on a "
               "terminal and kept otherwise; it is never overwritten silently.\n"
               "Exit status: 0 when the complete file is at its final path, 1 when the "
               "download failed or is incomplete, 2 for usage errors and rejected links.");
}

} // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    CLI::App app("swfdl", "swfdl");
    CliOptions options;
    std::string name;
    Flags flags;
    describeOptions(app, options, name, flags);

    ParsedCommandLine parsed;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        std::ostringstream out;
        std::ostringstream err;
        const int cliStatus = app.exit(error, out, err);
        parsed.exitStatus = cliStatus == 0 ? exitSuccess : exitUsage;
        parsed.output = cliStatus == 0 ? out.str() : err.str();
        parsed.toStandardError = cliStatus != 0;
        return parsed;
    }
    options.linkGiven = flags.link->count() > 0;
    if (flags.name->count() > 0)
        options.name = name;
    if (flags.replaceGiven)
        options.sameName = SameNamePolicy::replace;
    else if (flags.keepGiven)
        options.sameName = SameNamePolicy::keep;
    options.commandWords.assign(argv, argv + argc);
    parsed.options = options;
    return parsed;
}
