// The preview's small pieces: the access token, the render slot's superseding,
// shell quoting and output names of the copied command, exact number text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "cli/preview/access_token.h"
#include "cli/preview/number_text.h"
#include "cli/preview/render_command_line.h"
#include "cli/preview/render_slot.h"

namespace vozezuva::cli::preview {
namespace {

// find_first_not_of gives npos only when nothing falls outside the listed set, so an uppercase
// digit fails here too.
TEST(AccessToken, IsSixtyFourHexDigitsAndNewEachTime) {
    const std::string first = makeAccessToken();
    const std::string second = makeAccessToken();
    EXPECT_EQ(first.size(), 64U);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(first, second);
}

TEST(AccessToken, MatchesOnlyTheWholeToken) {
    const std::string token = "0123456789abcdef";
    struct Case {
        const char *given;
        bool same;
    };
    const Case cases[] = {
        {"0123456789abcdef", true},
        {"0123456789abcdee", false},   // last character
        {"1123456789abcdef", false},   // first character
        {"0123456789abcde", false},    // a prefix
        {"0123456789abcdef0", false},  // longer
        {"", false},
        {"0123456789ABCDEF", false},   // hex digits are lowercase
    };
    for (const Case &c : cases) EXPECT_EQ(sameToken(c.given, token), c.same) << c.given;
}

// Waits (bounded) until the slot has handed out `count` tickets.
void awaitRequests(RenderSlot &slot, uint64_t count) {
    // Polls up to 10000 times with a pause of at least 1 ms, so a request that never arrives fails
    // after ten seconds or so instead of hanging the test. The ASSERT below leaves only this
    // helper; the calling test goes on.
    for (int i = 0; i < 10000 && slot.requests() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(slot.requests(), count);
}

TEST(RenderSlot, ANewerRequestSupersedesTheWaitingOneAndTheRenderFinishes) {
    RenderSlot slot;
    // -1 means no answer yet, 0 a turn to render and 1 superseded; atomic because the waiting
    // threads write while the test reads.
    std::atomic<int> olderSuperseded{-1};
    std::atomic<int> newerSuperseded{-1};
    {
        RenderSlot::Turn rendering = slot.wait();
        ASSERT_FALSE(rendering.superseded());
        std::thread older([&] { olderSuperseded = slot.wait().superseded() ? 1 : 0; });
        awaitRequests(slot, 2);
        // Started only once ticket 2 is out, which fixes who is older; 3 then counts the render,
        // the older request and this one.
        std::thread newer([&] { newerSuperseded = slot.wait().superseded() ? 1 : 0; });
        awaitRequests(slot, 3);
        older.join();  // gives up while the first render still holds the slot
        EXPECT_EQ(olderSuperseded, 1);
        EXPECT_EQ(newerSuperseded, -1);  // still waiting for the render
        // `rendering` ends here and the newest request gets its turn.
        newer.detach();
    }
    for (int i = 0; i < 10000 && newerSuperseded == -1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(newerSuperseded, 0);
    EXPECT_FALSE(slot.wait().superseded());  // and the slot is free again
}

TEST(CommandLine, QuotesOnlyWhatAShellWouldRead) {
    struct Case {
        const char *argument;
        const char *quoted;
    };
    // A single quote cannot stand inside single quotes, so it's.png closes them after "it", adds
    // an escaped quote and opens them again. The empty argument needs its pair of quotes or the
    // shell would drop it.
    const Case cases[] = {
        {"--hue", "--hue"},
        {"0:0,24:12.5", "0:0,24:12.5"},
        {"/data/plate.png", "/data/plate.png"},
        {"--origin=-640,-360", "--origin=-640,-360"},
        {"24000/1001", "24000/1001"},
        {"plate.####.png", "'plate.####.png'"},   // '#' starts a comment at a word's start
        {"my plate.png", "'my plate.png'"},
        {"it's.png", "'it'\\''s.png'"},
        {"$(rm -rf x)", "'$(rm -rf x)'"},
        {"a;b", "'a;b'"},
        {"", "''"},
    };
    for (const Case &c : cases) EXPECT_EQ(shellQuoted(c.argument), c.quoted) << c.argument;
}

TEST(CommandLine, QuotedArgumentsReadBackUnchanged) {
    for (const std::string argument : {"plain", "two words", "it's", "\"double\"", "back\\slash", "#x"}) {
        // The shell undoes the quoting twice, once for printf inside the substitution and once as
        // the right side of test; exit status 0 means both gave the same text. The double quotes
        // keep a result with spaces one word.
        const std::string line = "test \"$(printf %s " + shellQuoted(argument) + ")\" = " +
                                 shellQuoted(argument);
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
    }
}

TEST(CommandLine, OutputNamedAfterTheInput) {
    struct Case {
        std::optional<std::string> input;
        std::size_t frames;
        const char *output;
    };
    // The folder, the extension and the frame pattern with its separator are dropped, and a count
    // above 1 adds .#### to the name. So plate_%04d.tif with 10 frames leaves plate, while
    // ####.png leaves nothing and the name has no hyphen.
    const Case cases[] = {
        {std::nullopt, 1, "vozezuva.png"},
        {std::nullopt, 48, "vozezuva.####.png"},
        {"/data/plate.exr", 1, "plate-vozezuva.png"},
        {"shots/plate.####.png", 10, "plate-vozezuva.####.png"},
        {"plate_%04d.tif", 10, "plate-vozezuva.####.png"},
        {"####.png", 10, "vozezuva.####.png"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(outputNameFor(c.input, c.frames), c.output) << c.input.value_or("(built-in)");
    }
}

TEST(NumberText, ReadsBackAsTheSameDouble) {
    // -0.0 compares equal to 0.0, so the read-back check alone would accept either sign; the
    // separate check on the text keeps -0 out.
    for (const double value : {0.0, -0.0, 12.5, 0.1, 1.0 / 3.0, 1000.0, 1e-05, 6554.0 * 100.0 / 65536.0}) {
        const std::string text = exactNumber(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        EXPECT_NE(text, "-0");
    }
}

}  // namespace
}  // namespace vozezuva::cli::preview
