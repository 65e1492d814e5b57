// Help for every command, what describe reports of the module, and the demo's
// contact sheet.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

namespace vozezuva::cli::test {
namespace {

// The whole line around the first match, without its newline. In "a\nbcd\ne" the needle "c" is at
// 3, the newline before it at 1, so the line starts at 2 and "bcd" is returned. The first line
// starts at 0, and a last line without a newline runs to the end of the text. A missing needle
// gives an empty string, in which the callers' searches then fail.
std::string lineWith(const std::string &text, const std::string &needle) {
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

TEST(Help, EveryCommandHasHelpWithExamples) {
    ScratchFolder folder;
    const CliResult top = runCli({"--help"}, folder.path());
    EXPECT_EQ(top.status, 0);
    // A new command has to be added to this list by hand to be covered.
    for (const char *command : {"render", "describe", "demo"}) {
        EXPECT_NE(top.out.find(command), std::string::npos) << command;
        const CliResult help = runCli({command, "--help"}, folder.path());
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Examples:"), std::string::npos) << command << ":\n" << help.out;
        EXPECT_NE(help.out.find(std::string("vozezuva ") + command), std::string::npos) << command;
    }
    // Asking for help must leave nothing behind in the working folder.
    EXPECT_TRUE(folder.names().empty());
}

TEST(Help, NoCommandIsAUsageError) {
    ScratchFolder folder;
    const CliResult result = runCli({}, folder.path());
    EXPECT_EQ(result.status, 2);
    // Counting newlines holds the message to exactly one finished line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(Describe, ShowsBothRegistrationsAndTheFloatingVariant) {
    ScratchFolder folder;
    const CliResult result = runCli({"describe"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string &out = result.out;
    // The floating registration is offered first.
    const std::size_t floating = out.find("\"VARE Vozezuva2\"");
    // The closing quote keeps this from matching the floating name, which has a 2 in that place.
    const std::size_t fixed = out.find("\"VARE Vozezuva\" ");
    ASSERT_NE(floating, std::string::npos) << out;
    ASSERT_NE(fixed, std::string::npos) << out;
    // Both positions are known to be valid here, thanks to the two ASSERTs; npos would make the
    // comparison meaningless.
    EXPECT_LT(floating, fixed);
    // Searching only the registration's own line ties each entry point to its name; a search of
    // the whole output would also pass with the two swapped.
    EXPECT_NE(lineWith(out, "\"VARE Vozezuva2\"").find("main_new"), std::string::npos);
    EXPECT_NE(lineWith(out, "\"VARE Vozezuva\" ").find("FilterMain"), std::string::npos);
    EXPECT_NE(out.find("\"Noise & Grain\""), std::string::npos);
    EXPECT_NE(out.find("version 0x00080E00, out flags 0x00000404, out flags 2 0x08020040"),
              std::string::npos)
        << out;
    EXPECT_NE(lineWith(out, "  2  Hue").find("floating slider (double), valid 0 to 1000 %"),
              std::string::npos)
        << out;
    EXPECT_NE(lineWith(out, "  1  Noise").find("Uniform|Squared|Grain"), std::string::npos);
    // No noise type is given in this run, so this is the state under the defaults. The next test
    // selects grain and expects the same row to be enabled.
    EXPECT_NE(lineWith(out, "  5  Grain Size").find("greyed out"), std::string::npos) << out;
    EXPECT_NE(out.find("Vozezuva, v1.0"), std::string::npos) << out;
}

// The counterpart of the test above: the same rows for the other variant, where the range of Hue
// is printed as raw hexadecimal values and not as a percentage.
TEST(Describe, FixedVariantAndGrainEnablesGrainSize) {
    ScratchFolder folder;
    const CliResult result = runCli({"describe", "--variant", "fixed", "--noise", "grain"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("out flags 0x00200404"), std::string::npos) << result.out;
    EXPECT_NE(lineWith(result.out, "  2  Hue").find("raw 0x00000000 to 0x000A0000"), std::string::npos)
        << result.out;
    EXPECT_NE(lineWith(result.out, "  5  Grain Size").find("enabled"), std::string::npos) << result.out;
}

TEST(Demo, WritesOneLabelledContactSheet) {
    ScratchFolder folder;
    const CliResult result = runCli({"demo", "-o", "."}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // Comparing the full list also proves that no second file was written.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"vozezuva-demo.png"});
    const standin::Image sheet = readBack(folder.file("vozezuva-demo.png"));
    // Five columns and four rows of 256 x 144 tiles, each with a label band.
    EXPECT_EQ(sheet.width, 8 + 5 * (256 + 8));
    // One gap of 8 before the first tile and one after each: the width is 8 + 5 * 264 = 1328, and
    // the height, with 22 rows of label per tile, is 8 + 4 * 174 = 704.
    EXPECT_EQ(sheet.height, 8 + 4 * (144 + 22 + 8));
    // The label band under the first tile holds text: pixels far brighter than
    // the background.
    int bright = 0;
    // The first tile starts at (8, 8), so its label band covers rows 152 to 173. Byte 1 of a pixel
    // is red, which is enough to find light text.
    for (int y = 8 + 144; y < 8 + 144 + 22; ++y) {
        for (int x = 8; x < 8 + 256; ++x) bright += sheet.pixel(x, y)[1] > 200 ? 1 : 0;
    }
    // A low bar among the 5632 pixels of the band: it shows that text is there without depending
    // on the exact shapes of the letters.
    EXPECT_GT(bright, 20);
}

// The value of -o is a folder in the test above and a file here. The default name must then not
// appear as well, which the list of names checks.
TEST(Demo, OutputNamingAnImageFileIsThatFile) {
    ScratchFolder folder;
    const CliResult result = runCli({"demo", "-o", "sheet.png"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.names(), std::vector<std::string>{"sheet.png"});
    EXPECT_EQ(readBack(folder.file("sheet.png")).width, 8 + 5 * (256 + 8));
}

TEST(Version, NamesTheCommandAndTheLoadedModule) {
    ScratchFolder folder;
    const CliResult result = runCli({"--version"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // A result of 0 from rfind with position 0 means that the output starts with this text. Only
    // the major version is fixed, so a minor release does not break the test.
    EXPECT_EQ(result.out.rfind("vozezuva 1.", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("OpenImageIO 2."), std::string::npos) << result.out;
    // The name and version come from the module, so this line also shows that it was found and
    // loaded.
    EXPECT_NE(result.out.find("vozezuva.so: \"VARE Vozezuva2\", version 0x80E00"), std::string::npos)
        << result.out;
}

// Neither level of the path exists beforehand, as ScratchFolder starts out empty, so the command
// has to create both.
TEST(Demo, MakesItsOutputFolder) {
    ScratchFolder folder;
    const CliResult result = runCli({"demo", "-o", "sheets/today"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("sheets/today/vozezuva-demo.png")));
}

}  // namespace
}  // namespace vozezuva::cli::test
