/*
 * Tests nextCandidateName, which derives the next name carrying a bracketed number, and
 * automaticRename, which asks an existence callback about successive candidates. automaticRename
 * reports renamed with a free path, exhausted, or gaveUp.
 */
#include "download/engine/same_name.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RenameCandidate, FollowsTheBracketRules) {
    struct Case {
        const char* name;
        std::optional<std::string> next;
    } cases[] = {
        {"clip.mp4",      "clip(1).mp4"   },
        {"clip(1).mp4",   "clip(2).mp4"   },
        {"clip(9).mp4",   "clip(10).mp4"  },
        {"clip(98).mp4",  "clip(99).mp4"  },
        {"clip(99).mp4",  std::nullopt    },
        {"clip",          "clip(1)"       },
        {"clip(3)",       "clip(4)"       },
        {"a.b.mp4",       "a(1).b.mp4"    },
        {"a(2).b.mp4",    "a(3).b.mp4"    },
        {"clip(x).mp4",   "clip(x).mp4"   },
        {"clip(0).mp4",   "clip(0).mp4"   },
        {"clip(100).mp4", std::nullopt    },
        {"clip().mp4",    std::nullopt    },
        {"(5)",           "(6)"           },
        {"clip(1a).mp4",  "clip(2).mp4"   },
        {"x.tar(1).gz",   "x(1).tar(1).gz"},
        {".hidden",       "(1).hidden"    },
        {"",              "(1)"           },
    };
    // The number goes before the first dot, so a.b.mp4 gets a(1).b.mp4, .hidden gets (1).hidden
    // and x.tar(1).gz ignores its bracket. (99), (100) and () give no name, (x) and (0) come back
    // unchanged, and (1a) gives (2).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::nextCandidateName(c.name), c.next);
    }
}

std::string separator() {
    // The separator is a backslash where the platform treats it as one and a slash otherwise, so
    // the expected paths use the platform's separator.
    return platform::isPathSeparator('\\') ? "\\" : "/";
}

TEST(AutomaticRename, TriesCandidatesUntilOneIsFree) {
    std::string folder = "dl" + separator();
    std::set<std::string> taken{folder + "clip.mp4", folder + "clip(1).mp4",
                                folder + "clip(2).mp4"};
    auto exists = [&](const std::string& path) { return taken.count(path) > 0; };
    // clip.mp4, clip(1).mp4 and clip(2).mp4 are taken, so clip(3).mp4 is the first free candidate.
    engine::RenameResult result = engine::automaticRename(folder + "clip.mp4", exists);
    EXPECT_EQ(result.outcome, engine::RenameOutcome::renamed);
    EXPECT_EQ(result.path, folder + "clip(3).mp4");
}

TEST(AutomaticRename, RunsOutAfterNinetyNineCandidates) {
    int asked = 0;
    auto everything = [&](const std::string&) {
        ++asked;
        return true;
    };
    engine::RenameResult result = engine::automaticRename("clip.mp4", everything);
    EXPECT_EQ(result.outcome, engine::RenameOutcome::exhausted); // clip(1) to clip(99) taken
    EXPECT_EQ(asked, 99);

    asked = 0;
    // clip(0).mp4 also costs 99 questions before it ends as exhausted.
    result = engine::automaticRename("clip(0).mp4", everything);
    EXPECT_EQ(result.outcome, engine::RenameOutcome::exhausted);
    EXPECT_EQ(asked, 99);

    asked = 0;
    // From clip(50).mp4 the candidates (51) to (99) cost 49 questions, and the outcome is gaveUp,
    // not exhausted.
    result = engine::automaticRename("clip(50).mp4", everything);
    EXPECT_EQ(result.outcome, engine::RenameOutcome::gaveUp);
    EXPECT_EQ(asked, 49);
}

TEST(AutomaticRename, GivesUpBeyond259Characters) {
    auto nothing = [](const std::string&) { return false; };
    // 250 characters and a separator make 251; a(1).mp4 adds 8 for a total of 259, while ab(1).mp4
    // would add 9 for 260.
    std::string folder = std::string(250, 'f') + separator();
    EXPECT_EQ(engine::automaticRename(folder + "a.mp4", nothing).path, folder + "a(1).mp4"); // 259
    EXPECT_EQ(engine::automaticRename(folder + "ab.mp4", nothing).outcome,
              engine::RenameOutcome::gaveUp); // would be 260
}

} // namespace
