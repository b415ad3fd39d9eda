/*
 * Tests parseCommandLine through a helper that builds argv the way main receives it. It checks the
 * defaults, that each option lands in its CliOptions field, that links keep their order, and that
 * bad options, help and version give no options but an exit status and text meant for one stream.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts "swfdl" in front as argv[0]. The c_str pointers stay valid because args is not changed
// again and outlives the parseCommandLine call.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "swfdl");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// These are the values the parser must fill in when only a link is given: 5 connections, 999
// retries, the ask policy, and no optional value set.
TEST(CliOptions, DefaultsMatchTheWindow) {
    const ParsedCommandLine parsed = parse({"http://a/b.swf"});
    ASSERT_TRUE(parsed.options);
    const CliOptions& options = *parsed.options;
    EXPECT_EQ(options.links, std::vector<std::string>{"http://a/b.swf"});
    EXPECT_FALSE(options.inputFile);
    EXPECT_FALSE(options.directAddress);
    EXPECT_EQ(options.folder, ".");
    EXPECT_FALSE(options.name);
    EXPECT_EQ(options.connections, 5);
    EXPECT_EQ(options.retries, 999);
    EXPECT_EQ(options.sameName, SameNamePolicy::ask);
    EXPECT_FALSE(options.quiet);
    EXPECT_FALSE(options.verbose);
    EXPECT_FALSE(options.continueDownload);
}

// commandWords keeps every word, argv[0] included, in the order given, for the short and the long
// spelling alike.
TEST(CliOptions, ContinueInBothSpellingsKeepsTheCommandWords) {
    for (const char* spelling : {"-c", "--continue"}) {
        SCOPED_TRACE(spelling);
        const ParsedCommandLine parsed = parse({spelling, "-d", "/tmp/x", "http://a/b.swf"});
        ASSERT_TRUE(parsed.options);
        EXPECT_TRUE(parsed.options->continueDownload);
        EXPECT_EQ(parsed.options->commandWords,
                  (std::vector<std::string>{"swfdl", spelling, "-d", "/tmp/x", "http://a/b.swf"}));
    }
}

// One call gives every option, so a value read into the wrong field shows up here.
TEST(CliOptions, EveryOptionReachesTheRecord) {
    const ParsedCommandLine parsed =
        parse({"--url", "-d", "/tmp/x", "-o", "clip", "-n", "3", "--retries", "7", "--keep", "-q",
               "-v", "-i", "list.txt", "http://a/b.mp4"});
    ASSERT_TRUE(parsed.options);
    const CliOptions& options = *parsed.options;
    EXPECT_TRUE(options.directAddress);
    EXPECT_EQ(options.folder, "/tmp/x");
    EXPECT_EQ(options.name, "clip");
    EXPECT_EQ(options.connections, 3);
    EXPECT_EQ(options.retries, 7);
    EXPECT_EQ(options.sameName, SameNamePolicy::keep);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.verbose);
    EXPECT_EQ(options.inputFile, "list.txt");

    const ParsedCommandLine replace = parse({"--replace", "-o", "", "x"});
    ASSERT_TRUE(replace.options);
    EXPECT_EQ(replace.options->sameName, SameNamePolicy::replace);
    EXPECT_EQ(replace.options->name, ""); // an empty name is given, and refused later

    // A command line with no link still parses; refusing it is left to later code.
    const ParsedCommandLine noLink = parse({"-q"});
    ASSERT_TRUE(noLink.options);
    EXPECT_TRUE(noLink.options->links.empty());
}

// The empty string counts as a link and keeps its place. "-" after --input-file is that option's
// value, not a link.
TEST(CliOptions, SeveralLinksAndAListKeepTheirOrder) {
    const ParsedCommandLine parsed =
        parse({"http://a/1.swf", "--input-file", "-", "http://a/2.swf", "", "http://a/3.swf"});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->links,
              (std::vector<std::string>{"http://a/1.swf", "http://a/2.swf", "", "http://a/3.swf"}));
    EXPECT_EQ(parsed.options->inputFile, "-");

    // A list alone; -o is the tool's to refuse once it knows how many links there are.
    const ParsedCommandLine listOnly = parse({"-o", "x", "-i", "links.txt"});
    ASSERT_TRUE(listOnly.options);
    EXPECT_TRUE(listOnly.options->links.empty());
    EXPECT_EQ(listOnly.options->name, "x");
}

TEST(CliOptions, ProxyOptionsReachTheRecord) {
    const ParsedCommandLine defaults = parse({"http://a/b.swf"});
    ASSERT_TRUE(defaults.options);
    EXPECT_FALSE(defaults.options->proxy);
    EXPECT_FALSE(defaults.options->noProxy);

    // A bracketed IPv6 proxy address is stored exactly as given.
    const ParsedCommandLine proxy = parse({"--proxy", "http://[::1]:3128", "http://a/b.swf"});
    ASSERT_TRUE(proxy.options);
    EXPECT_EQ(proxy.options->proxy, "http://[::1]:3128");

    const ParsedCommandLine none = parse({"--no-proxy", "http://a/b.swf"});
    ASSERT_TRUE(none.options);
    EXPECT_TRUE(none.options->noProxy);
}

// Each -H takes one value: the link after it stays a link.
TEST(CliOptions, RequestOptionsReachTheRecordAndLeaveTheLinks) {
    // Values such as "X-A: 1" hold a space. Each -H or --header value is consumed whole and added
    // to headers in order, so the link at the end stays the only link.
    const ParsedCommandLine parsed =
        parse({"-H", "X-A: 1", "--header", "X-B: 2", "--user-agent", "Player/2", "--referer",
               "https://r.example/", "--load-cookies", "c.txt", "-H", "X-C: 3", "http://a/b.swf"});
    ASSERT_TRUE(parsed.options);
    const RequestOptions& requests = parsed.options->requests;
    EXPECT_EQ(requests.headers, (std::vector<std::string>{"X-A: 1", "X-B: 2", "X-C: 3"}));
    EXPECT_EQ(requests.userAgent, "Player/2");
    EXPECT_EQ(requests.referer, "https://r.example/");
    EXPECT_EQ(requests.cookieFile, "c.txt");
    EXPECT_EQ(parsed.options->links, std::vector<std::string>{"http://a/b.swf"});

    const ParsedCommandLine none = parse({"http://a/b.swf"});
    ASSERT_TRUE(none.options);
    EXPECT_TRUE(none.options->requests.headers.empty());
    EXPECT_FALSE(none.options->requests.userAgent || none.options->requests.referer ||
                 none.options->requests.cookieFile);
}

// The cases are: two same-name policies at once, -n at 0 and at 17, a -n that is not a number,
// negative retries, an unknown option, -i and -d with no value, --proxy together with --no-proxy,
// and --proxy with no value. Each one must give exit status 2 and a non-empty message on standard
// error.
TEST(CliOptions, UsageErrorsExitWithTwoOnStandardError) {
    const std::vector<std::vector<std::string>> cases = {
        {"--replace",       "--keep", "http://a/b.swf"},
        {"-n", "0", "http://a/b.swf"},
        {"-n",              "17", "http://a/b.swf"},
        {"-n", "five", "http://a/b.swf"},
        {"--retries",              "-1", "http://a/b.swf"},
        {"--bogus", "http://a/b.swf"},
        {"http://a/b.swf",              "-i"},
        {"-d"},
        {"--proxy",       "http://p:1", "--no-proxy", "http://a/b.swf"},
        {"--proxy"},
    };
    for (const auto& args : cases) {
        // PrintToString puts the failing argument list into the failure message.
        SCOPED_TRACE(testing::PrintToString(args));
        const ParsedCommandLine parsed = parse(args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitStatus, 2);
        EXPECT_TRUE(parsed.toStandardError);
        EXPECT_FALSE(parsed.output.empty());
    }
}

// Help and version are no error: they give status 0, text for standard output, and that text names
// the program.
TEST(CliOptions, HelpAndVersionExitWithZeroOnStandardOutput) {
    for (const char* flag : {"-h", "--help", "--version"}) {
        SCOPED_TRACE(flag);
        const ParsedCommandLine parsed = parse({flag});
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitStatus, 0);
        EXPECT_FALSE(parsed.toStandardError);
        EXPECT_NE(parsed.output.find("swfdl"), std::string::npos);
    }
}

} // namespace
