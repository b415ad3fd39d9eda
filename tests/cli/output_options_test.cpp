// The pieces behind --checksum, --limit-rate and --progress json.

#include "cli/checksum.h"
#include "cli/cli_options.h"
#include "cli/json_progress.h"
#include "cli/json_text.h"
#include "cli/rate_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Puts the program name in front so the given args play the part of argv[1] onward; the argv
// pointers point into the strings of args, which is a by-value parameter and so lives until
// parseCommandLine returns.
ParsedCommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "swfdl");
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The SHA-256 of the three bytes "abc", as FileDigestsOfEachType checks against a file holding
// exactly them.
const std::string sha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A spec is a type name, '=' and hex digits whose count must match the type: 64 for sha-256, 128
// for sha-512, 40 for sha-1, 32 for md5. Names match in any case but only in their hyphenated
// spelling, and the hex may be upper case.
TEST(Checksum, SpecsAreReadOrRefused) {
    const struct {
        std::string text;
        bool accepted;
        DigestType type;
    } cases[] = {
        {"sha-256=" + sha256OfAbc,                                                   true,                     DigestType::sha256},
        {"SHA-256=BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true,
         DigestType::sha256},
        {"sha-512=" + std::string(128,                                               'a'),                     true,DigestType::sha512},
        {"Sha-1=" + std::string(40,                                                                          '0'),                                                                          true,DigestType::sha1},
        {"MD5=" + std::string(32,                                                          'F'),                                                                                  true,                                                                DigestType::md5},
        {"sha-256=" + sha256OfAbc.substr(1),                                                                      false,{}}, // one digit short
        {"sha-256=" + sha256OfAbc + "0",false,                         {}                                                                                          }, // one too many
        {"sha-256=" + sha256OfAbc.substr(1) + "g",                                                                      false,                                                                    {}}, // not a hex digit
        {"md5=" + std::string(40,'0'),false,{}}, // a sha-1's length
        {"sha256=" + sha256OfAbc,                                                                       false,                                                                                                                                        {}                       }, // the type as it is not written
        {"sha-256:" + sha256OfAbc,                                                    false, {}},
        {"sha-256=",                                                   false,                   {}},
        {"=" + sha256OfAbc,                                                                 false,                                  {}},
        {"",                                                          false,             {}},
        {"sha-256= " + sha256OfAbc.substr(1),                                                                         false,                                   {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ExpectedDigest> digest = parseExpectedDigest(c.text);
        ASSERT_EQ(digest.has_value(), c.accepted);
        if (!digest)
            continue;
        EXPECT_EQ(digest->type, c.type);
        // The expected hex is everything after the first '=', lower-cased, so an accepted
        // upper-case spec such as the second case must come back as lower-case hex.
        const std::string hex = c.text.substr(c.text.find('=') + 1);
        std::string lower = hex;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(digest->hex, lower);
    }
}

TEST(Checksum, FileDigestsOfEachType) {
    testsupport::TempFolder folder;
    const std::string path = folder.path() + "abc";
    // The ofstream is a temporary, so the file is written and closed before fileDigest reads it.
    std::ofstream(path, std::ios::binary) << "abc";
    EXPECT_EQ(fileDigest(path, DigestType::sha256), sha256OfAbc);
    EXPECT_EQ(fileDigest(path, DigestType::sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(fileDigest(path, DigestType::md5), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(fileDigest(path, DigestType::sha512),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // A file that cannot be opened gives an empty result rather than a digest.
    EXPECT_FALSE(fileDigest(folder.path() + "missing", DigestType::md5));
}

TEST(Checksum, RunningDigestTakesTheInOrderStartAndReadsBackTheRest) {
    testsupport::TempFolder folder;
    const std::string content = testsupport::patternBytes(300000, 3);
    const std::string path = folder.path() + "file";
    std::ofstream(path, std::ios::binary) << content;
    // The digest of the whole file read at once, which the out-of-order writes below must
    // reproduce.
    const std::string whole = fileDigest(path, DigestType::sha256).value_or("");

    RunningDigest digest(DigestType::sha256);
    const std::string_view bytes = content;
    // Trace: the 100000 to 150000 piece lies beyond what has been digested, so it is held off.
    // Then 0 to 60000 moves the in-order start to 60000, 50000 to 80000 overlaps it and moves it
    // to 80000, and 80000 to 90000 brings it to 90000.
    digest.written(100000, bytes.substr(100000, 50000)); // ahead of the start: read back later
    digest.written(0, bytes.substr(0, 60000));
    digest.written(50000, bytes.substr(50000, 30000)); // written again over the start
    digest.written(80000, bytes.substr(80000, 10000));
    EXPECT_EQ(digest.digested(), 90000);
    // finish reads the bytes from 90000 onward back from the file to complete the digest.
    EXPECT_EQ(digest.finish(path), whole);

    // What was digested in order is not read again: a start changed on the disk since
    // does not count.
    RunningDigest early(DigestType::sha256);
    early.written(0, bytes.substr(0, 1000));
    std::string changed = content;
    changed[10] ^= 1;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
    // Byte 10 was flipped on disk after bytes 0 to 1000 were digested from memory, yet the result
    // still equals the unchanged file's digest, so finish reads only from the digested count
    // onward.
    EXPECT_EQ(early.finish(path), whole);
    // finish on a missing file also gives no digest.
    EXPECT_FALSE(RunningDigest(DigestType::md5).finish(folder.path() + "missing"));
}

// A rate is a positive integer, optionally followed by one K or M in either case, meaning 1024 or
// 1048576, so 8M is 8388608. Zero, signs, fractions, G, extra letters, leading spaces and counts
// that overflow 64 bits give nullopt.
TEST(RateText, RatesAreReadOrRefused) {
    const struct {
        const char* text;
        std::optional<std::int64_t> rate;
    } cases[] = {
        {"1",                    1              },
        {"800",                  800            },
        {"512K",                 512 * 1024     },
        {"512k",                 512 * 1024     },
        {"8M",                   8 * 1024 * 1024},
        {"8m",                   8 * 1024 * 1024},
        {"0",                    std::nullopt   },
        {"0K",                   std::nullopt   },
        {"",                     std::nullopt   },
        {"K",                    std::nullopt   },
        {"-5",                   std::nullopt   },
        {"1.5M",                 std::nullopt   },
        {"8G",                   std::nullopt   },
        {"8MB",                  std::nullopt   },
        {" 8M",                  std::nullopt   },
        {"99999999999999999999", std::nullopt   },
        {"9999999999999999M",    std::nullopt   }, // beyond a 64-bit count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRate(c.text), c.rate);
    }
}

TEST(OutputOptions, ReachTheRecordOrExitWithTwo) {
    // The three options together with the trailing "x" operand must all reach the parsed options
    // record.
    const ParsedCommandLine given = parse({"--checksum", "MD5=" + std::string(32, 'A'),
                                           "--limit-rate", "2M", "--progress", "json", "x"});
    ASSERT_TRUE(given.options);
    ASSERT_TRUE(given.options->checksum);
    EXPECT_EQ(given.options->checksum->type, DigestType::md5);
    // The hex given in upper case is stored lower-cased, as in the checksum spec test.
    EXPECT_EQ(given.options->checksum->hex, std::string(32, 'a'));
    // 2M is read as 2 times 1048576, that is 2097152 bytes.
    EXPECT_EQ(given.options->rateLimit, 2 * 1024 * 1024);
    EXPECT_TRUE(given.options->jsonProgress);

    // Without the options, checksum stays empty, rateLimit stays 0 and jsonProgress stays false.
    const ParsedCommandLine plain = parse({"x"});
    ASSERT_TRUE(plain.options);
    EXPECT_FALSE(plain.options->checksum);
    EXPECT_EQ(plain.options->rateLimit, 0);
    EXPECT_FALSE(plain.options->jsonProgress);

    // Each bad value leaves no options and exit status 2: a digest too short for md5, an unknown
    // type, a zero or unreadable rate, an unknown progress format, and "--progress x", where x is
    // taken as the format and refused.
    for (const std::vector<std::string>& bad : {
             std::vector<std::string>{"--checksum",   "md5=00", "x"},
             {"--checksum",              "crc32=00000000",           "x"},
             {"--limit-rate",           "0",         "x"},
             {"--limit-rate", "fast","x"},
             {"--progress", "xml",   "x"},
             {"--progress",              "x"          }
    }) {
        SCOPED_TRACE(testing::PrintToString(bad));
        const ParsedCommandLine parsed = parse(bad);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitStatus, 2);
    }
}

TEST(JsonText, ControlsAreEscapedAndBadUtf8Replaced) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"",                      "\"\""                                    },
        {"plain",                 "\"plain\""                               },
        {"a\"b\\c",               "\"a\\\"b\\\\c\""                         },
        {"\n\t\r\b\f",            "\"\\n\\t\\r\\b\\f\""                     },
        {"\x01\x1f\x7f"s + "\0"s, "\"\\u0001\\u001F\\u007F\\u0000\""        },
        {"视频 clip.mp4",       "\"视频 clip.mp4\""                     },
        {"\xF0\x9F\x8E\xAC",      "\"\xF0\x9F\x8E\xAC\""                    }, // four bytes
        {"a\xFF"
         "b",            "\"a\xEF\xBF\xBD"
         "b\""                                        }, // a byte no UTF-8 has
        {"\xC3",                  "\"\xEF\xBF\xBD\""                        }, // cut short
        {"\xC0\xAF",              "\"\xEF\xBF\xBD\xEF\xBF\xBD\""            }, // overlong
        {"\xED\xA0\x80",          "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate
        {"\xCA\xD3",              "\"\xEF\xBF\xBD\xEF\xBF\xBD\""            }, // GBK
    };
    for (const auto& c : cases) {
        // The s suffix on the control case keeps its trailing NUL inside the string, where a plain
        // literal would end there.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(jsonString(c.text), c.json);
        // Parsing the output proves it is valid JSON; the decoded text must be empty exactly when
        // the input was.
        EXPECT_EQ(nlohmann::json::parse(jsonString(c.text)).get<std::string>().empty(),
                  c.text.empty());
    }
}

TEST(JsonProgressLine, ParsesWithEveryFieldAndOnlyTheGivenExtras) {
    JsonProgressRecord record;
    record.state = JsonState::waiting;
    // 5000000000 does not fit in 32 bits, so the field must carry a 64-bit count.
    record.bytes = 5000000000;
    record.speed = 12;
    record.connections = 3;
    record.retry = 2;
    // A reason holding non-ASCII text and a newline, and a path holding a control byte, must both
    // survive the round trip through JSON unchanged.
    record.reason = "连接 [127.0.0.1:9]失败\n";
    record.path = "./a\x01.mp4";
    nlohmann::json line = nlohmann::json::parse(jsonProgressLine(record));
    EXPECT_EQ(line["state"], "waiting");
    EXPECT_EQ(line["bytes"], 5000000000);
    EXPECT_TRUE(line["total"].is_null());
    EXPECT_EQ(line["speed"], 12);
    EXPECT_EQ(line["connections"], 3);
    EXPECT_EQ(line["retry"], 2);
    EXPECT_EQ(line["reason"], "连接 [127.0.0.1:9]失败\n");
    EXPECT_EQ(line["path"], "./a\x01.mp4");
    // contains, unlike operator[], adds no key, so these check that index and exit are left out of
    // the line while they are unset.
    EXPECT_FALSE(line.contains("index"));
    EXPECT_FALSE(line.contains("exit"));

    // The same record is reused for a second line: total, index and exit are now set and reason is
    // cleared, so the extras appear once given, an exit of 0 is still written, and the cleared
    // reason reads as null.
    record.state = JsonState::done;
    record.total = 7;
    record.reason.reset();
    record.index = 4;
    record.exit = 0;
    line = nlohmann::json::parse(jsonProgressLine(record));
    EXPECT_EQ(line["state"], "done");
    EXPECT_EQ(line["total"], 7);
    EXPECT_TRUE(line["reason"].is_null());
    EXPECT_EQ(line["index"], 4);
    EXPECT_EQ(line["exit"], 0);
}

} // namespace
