/*
 * Tests how ResumeState judges the first reply to a continued download's range request. It is
 * built from a PartialFile: the path, the recorded size, the ETag and date, and the byte pieces
 * already present. judge(session) compares the session's range answer, validators, size and first
 * range with that record. A whole-file reply showing the same version means the server ignored the
 * range, a different version means the file changed, a matching partial reply continues, and
 * anything else asks again. restart() moves to restarting mode and records whether the server
 * ignored ranges.
 */
#include "download/resume/resume_state.h"

#include <gtest/gtest.h>

namespace {

using engine::ResumeState;
using http::FirstRangeAnswer;
using Verdict = ResumeState::Verdict;

// Every partial file here records 1000 bytes and present bytes 0 to 400, so a resumed request
// starts at 400.
constexpr std::int64_t fileSize = 1000;
const std::string tag = "\"a\"";
const std::string date = "Mon, 07 Dec 2026 10:00:00 GMT";

// The first reply to -c's range request, as the session keeps it.
http::HttpSession reply(FirstRangeAnswer answer, std::string replyTag, std::string replyDate,
                        std::int64_t size, std::int64_t rangeStart = 400) {
    // Builds a session as it stands after the first reply. With the defaults, the first range is
    // {400, 999, 1000}, which is exactly what is missing from the partial file.
    http::HttpSession session;
    session.rangeAnswer = answer;
    session.entityTag = std::move(replyTag);
    session.lastModified = std::move(replyDate);
    session.totalSize = size;
    session.firstRange = {rangeStart, size - 1, size};
    return session;
}

// Only a whole-file reply that shows the recorded version tells of a server that cannot
// continue; a whole file of another version is a changed file.
TEST(ResumeState, WholeFileOfTheSameVersionMeansTheServerIgnoredTheRange) {
    // partialTag and partialDate are what the partial file recorded, and the session is the reply
    // being judged against them.
    struct Case {
        const char* what;
        std::string partialTag;
        std::string partialDate;
        http::HttpSession session;
        Verdict verdict;
    } cases[] = {
        {"whole, same ETag and size", tag, date,
         reply(FirstRangeAnswer::whole,                                                               tag,                 date,                            fileSize),     Verdict::rangesIgnored                                                           },
        {"whole, same date only",     "",  date,                     reply(FirstRangeAnswer::whole,   "",                  date,                            fileSize),
         Verdict::rangesIgnored                                                                                                                                                                                                                             },
        {"whole, another ETag",       tag, date,                     reply(FirstRangeAnswer::whole,   "\"b\"",             date,                            fileSize),
         Verdict::wholeFile                                                                                                                                                                                                                                 },
        {"whole, another size",       tag, date,                     reply(FirstRangeAnswer::whole,   tag,                 date,                            fileSize + 1),
         Verdict::wholeFile                                                                                                                                                                                                                                 },
        {"whole, another date",       "",  date,
         reply(FirstRangeAnswer::whole,                                                               "",                  "Tue, 08 Dec 2026 10:00:00 GMT", fileSize),
         Verdict::wholeFile                                                                                                                                                                                                                                 },
        {"the range asked for",       tag, date,                     reply(FirstRangeAnswer::partial, tag,                 date,                            fileSize),
         Verdict::sameFile                                                                                                                                                                                                                                  },
        {"a range from elsewhere",    tag, date,
         reply(FirstRangeAnswer::partial,                                                             tag,                 date,                            fileSize,      0),                                                                                Verdict::askAgain},
        {"a range of another ETag",                           tag,      date,
         reply(FirstRangeAnswer::partial,                       "\"b\"",                                                                                  date,                                                                                    fileSize),            Verdict::askAgain},
        {"range refused",                           tag,                date,           reply(FirstRangeAnswer::refused,                       tag, date,       fileSize),
         Verdict::askAgain                                                                                 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::PartialFile partial;
        partial.path = "/tmp/clip.mp4";
        partial.totalSize = fileSize;
        partial.entityTag = c.partialTag;
        partial.lastModified = c.partialDate;
        // One present piece, {0, 400}, puts the resume point at 400. So the partial reply starting
        // at 0 does not continue the file and gives askAgain.
        partial.present = {
            {0, 400}
        };
        ResumeState state(partial);
        // judge applies to a state that is continuing a partial file, so this is checked first.
        ASSERT_TRUE(state.continuing());
        // A whole reply is rangesIgnored only when ETag, date and size all agree with the record,
        // and any mismatch makes it wholeFile. A partial reply must also start at the resume point
        // and carry the same ETag. A refused range is always askAgain.
        EXPECT_EQ(state.judge(c.session), c.verdict);
    }
}

TEST(ResumeState, RestartRemembersWhetherTheServerCouldNotContinue) {
    engine::PartialFile partial;
    partial.totalSize = fileSize;
    partial.entityTag = tag;
    ResumeState changed(partial);
    // Called without an argument, restart() records that the server could continue, so
    // rangesIgnored stays false.
    changed.restart();
    EXPECT_EQ(changed.mode(), ResumeState::Mode::restarting);
    EXPECT_FALSE(changed.rangesIgnored());
    ResumeState ignored(partial);
    // restart(true) records that the server ignored the range; both restarts end in the restarting
    // mode.
    ignored.restart(true);
    EXPECT_EQ(ignored.mode(), ResumeState::Mode::restarting);
    EXPECT_TRUE(ignored.rangesIgnored());
}

} // namespace
