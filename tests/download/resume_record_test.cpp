/*
 * Tests the resume-record text through parseResumeRecord and composeResumeRecord. A record is a
 * version line, then one "key value" line per field, then "range start end" lines for bytes
 * already on disk, then a closing "end" line. The tests check four things: a full record reads
 * into every field, and composed text reads back to the same record. They also check that compose
 * refuses any record whose text could not be read back, and that parse rejects damaged text with
 * one RecordFault and no record. A range is start and end with the end exclusive: 0–4 and 4–10
 * together cover 10 bytes.
 */
#include "download/resume/resume_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::ByteRange;
using namespace std::string_literals;

// A version-1 record with every field but the file name, and two ranges that leave bytes 100 to
// 199 missing; several later cases cut pieces from it.
const std::string goodRecord = "swfdl-record 1\n"
                               "address http://127.0.0.1:8080/v/clip.mp4\n"
                               "size 1000\n"
                               "etag \"5f1c-3e8\"\n"
                               "last-modified Tue, 01 Dec 2026 10:00:00 GMT\n"
                               "range 0 100\n"
                               "range 200 1000\n"
                               "end\n";

TEST(ResumeRecord, ReadsEveryField) {
    ParsedRecord parsed = parseResumeRecord(goodRecord);
    ASSERT_EQ(parsed.fault, RecordFault::none);
    ASSERT_TRUE(parsed.record);
    EXPECT_EQ(parsed.record->address, "http://127.0.0.1:8080/v/clip.mp4");
    EXPECT_EQ(parsed.record->totalSize, 1000);
    // The entity tag keeps its surrounding quotes; the parser does not strip them.
    EXPECT_EQ(parsed.record->entityTag, "\"5f1c-3e8\"");
    EXPECT_EQ(parsed.record->lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
    // Ranges come back in the order written, each as a start and an end.
    EXPECT_EQ(parsed.record->present, (std::vector<ByteRange>{
                                          {0,   100 },
                                          {200, 1000}
    }));
}

TEST(ResumeRecord, ComposedTextReadsBackTheSame) {
    // The cases are an address with a space and size zero with no tag and no ranges, a weak tag
    // with a non-ASCII file name, and size 2^40 with a range ending exactly at the size.
    ResumeRecord records[] = {
        {"http://h/a b.mp4", 0, "",        "",    {},       "a b.mp4"       },
        {"http://h/v.mp4",   5, "W/\"x\"", "",    {{0, 5}}, "视频 (1).mp4"},
        {"http://h/v.mp4",
         std::int64_t{1} << 40,
         "",                               "Mon",
         {{1, 2}, {3, std::int64_t{1} << 40}},
         "v.mp4"                                                            },
    };
    for (const ResumeRecord& record : records) {
        SCOPED_TRACE(record.address);
        // An empty optional means compose refused the record, and every case here must compose.
        std::optional<std::string> text = composeResumeRecord(record);
        ASSERT_TRUE(text);
        ParsedRecord parsed = parseResumeRecord(*text);
        // On failure the composed text is printed, so the line that did not read back can be seen.
        ASSERT_EQ(parsed.fault, RecordFault::none) << *text;
        EXPECT_EQ(parsed.record->address, record.address);
        EXPECT_EQ(parsed.record->totalSize, record.totalSize);
        EXPECT_EQ(parsed.record->entityTag, record.entityTag);
        EXPECT_EQ(parsed.record->lastModified, record.lastModified);
        EXPECT_EQ(parsed.record->present, record.present);
        EXPECT_EQ(parsed.record->fileName, record.fileName);
    }
}

// A record written before records named their file still reads; it names none.
TEST(ResumeRecord, FirstVersionReadsWithoutAFileName) {
    ParsedRecord parsed = parseResumeRecord(goodRecord);
    ASSERT_TRUE(parsed.record);
    EXPECT_EQ(parsed.record->fileName, "");
    // In a version-1 record "file" is not a known key, so it is a badLine and not an ignored
    // extra.
    EXPECT_EQ(parseResumeRecord("swfdl-record 1\naddress http://h/v\nfile v\nsize 1\nend\n").fault,
              RecordFault::badLine);
}

TEST(ResumeRecord, RefusesToComposeWhatCouldNotBeReadBack) {
    // Each record differs from a composable one in a single field. The cases are an empty address,
    // a line break in the address, and CR LF in the tag that would add a range line. Then come a
    // NUL in the last-modified text, a range past the size, ranges out of order, and a negative
    // size. Last are an empty file name, ".." or "../" in it, and a line break in it. The NUL case
    // takes an explicit length of 3 because a plain C string would end at the NUL.
    ResumeRecord records[] = {
        {"",                 10, "",                    "",                 {}, "v.mp4"               },
        {"http://h/v\n.mp4", 10, "",                    "",                 {}, "v.mp4"               },
        {"http://h/v.mp4",   10, "\"a\"\r\nrange 0 10", "",                 {}, "v.mp4"               },
        {"http://h/v.mp4",   10, "",                    std::string("x\0y", 3), {},                     "v.mp4"},
        {"http://h/v.mp4",                  10,     "",       "",                   {{0, 11}},             "v.mp4"       },
        {"http://h/v.mp4",                  10,     "",       "",                   {{5, 8}, {0, 2}},             "v.mp4"},
        {"http://h/v.mp4",                  -1,     "",       "",                   {},             "v.mp4"                     },
        {"http://h/v.mp4",                  10,     "",       "",                   {},             ""},
        {"http://h/v.mp4",                  10,     "",       "",                   {},             "../v.mp4"                     },
        {"http://h/v.mp4",                  10,     "",       "",                   {},             ".."},
        {"http://h/v.mp4",                  10,     "",       "",                   {},             "v\n.mp4"                     },
    };
    for (const ResumeRecord& record : records) {
        // The entity tag joins the trace because several cases share one address.
        SCOPED_TRACE(record.address + " " + record.entityTag);
        // composeResumeRecord returns an optional string, and EXPECT_FALSE checks that it holds
        // nothing.
        EXPECT_FALSE(composeResumeRecord(record));
    }
}

// One damaged input: what names it in the trace, text is fed to the parser, and fault is the
// single fault it must give.
struct BadRecord {
    const char* what;
    std::string text;
    RecordFault fault;
};

// Version 1 is accepted and version 2 is accepted only with a file line, while 3 and 10 are
// wrongVersion. Text cut anywhere, or lacking its last "\n", is truncated, and CR LF line ends
// read the same way. A range with one number is a badLine, but with three it is a badNumber. Sizes
// with a sign, blank, hex prefix or too many digits are badNumber. 2^62 + 1, 2^64 + 1 and a
// 19-digit value above 2^63 − 1 are all refused. A range is checked against the size even when the
// size comes after it.
TEST(ResumeRecord, RefusesHostileOrDamagedText) {
    // A valid opening with no size and no end line, which each case completes or damages.
    const std::string head = "swfdl-record 1\naddress http://h/v.mp4\n";
    // clang-format 14 crashes aligning this table.
    // clang-format off
    const BadRecord cases[] = {
        {"empty", "", RecordFault::wrongVersion},
        {"another program's file", "#EXTM3U\nend\n", RecordFault::wrongVersion},
        {"a later version", "swfdl-record 3\naddress http://h/v\nsize 1\nend\n",
         RecordFault::wrongVersion},
        {"version with more after it", "swfdl-record 10\nsize 1\nend\n",
         RecordFault::wrongVersion},
        {"cut in the middle of a line", goodRecord.substr(0, 60), RecordFault::truncated},
        {"cut at a line end", goodRecord.substr(0, goodRecord.find("range")),
         RecordFault::truncated},
        {"without its last line end", goodRecord.substr(0, goodRecord.size() - 1),
         RecordFault::truncated},
        {"only the first line", "swfdl-record 1\n", RecordFault::truncated},
        {"CR LF line ends", "swfdl-record 1\r\naddress http://h/v\r\nsize 1\r\nend\r\n",
         RecordFault::truncated},
        {"unknown key", head + "size 10\ncolour blue\nend\n", RecordFault::badLine},
        {"repeated key", head + "size 10\nsize 10\nend\n", RecordFault::badLine},
        {"second address", head + "address http://other/v\nsize 10\nend\n",
         RecordFault::badLine},
        {"key without value", head + "size\nend\n", RecordFault::badLine},
        {"empty line", head + "size 10\n\nend\n", RecordFault::badLine},
        {"NUL in a value", "swfdl-record 1\naddress http://h/v\0.mp4\nsize 10\nend\n"s,
         RecordFault::badLine},
        {"CR in a value", head + "size 10\netag \"a\"\rb\nend\n", RecordFault::badLine},
        {"no size", head + "end\n", RecordFault::missingField},
        {"no address", "swfdl-record 1\nsize 10\nend\n", RecordFault::missingField},
        {"negative size", head + "size -10\nend\n", RecordFault::badNumber},
        {"size with sign", head + "size +10\nend\n", RecordFault::badNumber},
        {"size with blank", head + "size 10 \nend\n", RecordFault::badNumber},
        {"hex size", head + "size 0x10\nend\n", RecordFault::badNumber},
        {"huge size", head + "size 99999999999999999999999\nend\n", RecordFault::badNumber},
        {"size past the limit", head + "size 4611686018427387905\nend\n", RecordFault::badNumber},
        {"nineteen digits past the 64-bit limit", head + "size 9223372039746497408\nend\n",
         RecordFault::badNumber},
        {"huge range end", head + "size 10\nrange 0 18446744073709551617\nend\n",
         RecordFault::badNumber},
        {"range with one number", head + "size 10\nrange 5\nend\n", RecordFault::badLine},
        {"range with three numbers", head + "size 10\nrange 1 2 3\nend\n",
         RecordFault::badNumber},
        {"empty range", head + "size 10\nrange 4 4\nend\n", RecordFault::badRange},
        {"reversed range", head + "size 10\nrange 6 4\nend\n", RecordFault::badRange},
        {"range past the size", head + "size 10\nrange 0 11\nend\n", RecordFault::badRange},
        {"range past a size given later", head + "range 0 11\nsize 10\nend\n",
         RecordFault::badRange},
        {"overlapping ranges", head + "size 10\nrange 0 5\nrange 4 8\nend\n",
         RecordFault::badRange},
        {"ranges out of order", head + "size 10\nrange 6 8\nrange 0 2\nend\n",
         RecordFault::badRange},
        {"version 2 without the file's name", "swfdl-record 2\naddress http://h/v\nsize 1\nend\n",
         RecordFault::missingField},
        {"file name with a separator",
         "swfdl-record 2\naddress http://h/v\nfile ../v\nsize 1\nend\n", RecordFault::badLine},
        {"larger than any record", head + std::string(resumeRecordSizeLimit, 'x'),
         RecordFault::tooLarge},
    };
    // clang-format on
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must fail, whatever its fault.
        ParsedRecord parsed = parseResumeRecord(c.text);
        EXPECT_EQ(parsed.fault, c.fault);
        EXPECT_FALSE(parsed.record);
        // Each fault, not only none, must have a description to show.
        EXPECT_FALSE(recordFaultText(c.fault).empty());
    }
}

// Builds one more one-byte range than resumeRecordRangeLimit allows. The ranges are 0–1, 2–3, 4–5
// and so on, so they are disjoint and in order, and only their count can fail.
TEST(ResumeRecord, RefusesMoreRangesThanItHolds) {
    std::string text = "swfdl-record 1\naddress http://h/v\nsize 100000\n";
    // The <= bound runs the loop resumeRecordRangeLimit + 1 times.
    for (std::size_t i = 0; i <= resumeRecordRangeLimit; ++i)
        text += "range " + std::to_string(2 * i) + " " + std::to_string(2 * i + 1) + "\n";
    text += "end\n";
    EXPECT_EQ(parseResumeRecord(text).fault, RecordFault::tooLarge);
}

// Touching ranges are neither merged nor refused, and coveredBytes adds their lengths: 4 + 6 = 10.
TEST(ResumeRecord, NeighbouringRangesAreReadAsGiven) {
    ParsedRecord parsed = parseResumeRecord(
        "swfdl-record 1\naddress http://h/v\nsize 10\nrange 0 4\nrange 4 10\nend\n");
    ASSERT_TRUE(parsed.record);
    EXPECT_EQ(coveredBytes(parsed.record->present), 10);
}

} // namespace
