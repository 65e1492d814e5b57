// Every bad input is refused before anything is written: a one-line error that
// names the value and what is allowed, exit status 2, and the folder exactly as
// it was (no output, no temporary file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"

namespace vozezuva::cli::test {
namespace {

// Runs the render command once for each row of a table of bad arguments and checks how it is
// turned down. A row names its case, the arguments and the pieces of text the error must contain.
// The fixture first fills a scratch folder with the files the rows refer to; the test then lists
// the folder, runs the command and lists it again. A separate test at the end covers a plug-in
// module that cannot be found, which ends with status 1 and not 2.
struct Refusal {
    const char *name;
    std::vector<std::string> args;      // after "render"
    std::vector<std::string> mentions;  // each must appear in the error
};

// Printed as the case's name in test listings.
void PrintTo(const Refusal &refusal, std::ostream *out) { *out << refusal.name; }

// Built on the first call and kept for the life of the program, so the table is ready whenever
// GoogleTest asks for it and the returned reference stays valid.
const std::vector<Refusal> &refusals() {
    // Some rows depend on their numbers. Frames 0-2147483647 are 2147483648 frames, one more than
    // a signed 32-bit count holds. At 24000/1001, frame 3000000 falls on 3000000 x 1001 =
    // 3003000000, past the 32-bit limit of 2147483647. An image of 16384 x 16384 has 268435456
    // pixels, which at just four bytes each fill 1 GiB. The output same.%04d.png is written
    // differently from the input same.####.png but gives the same file names, so the clash shows
    // only once frame numbers are filled in.
    static const std::vector<Refusal> table = {
        {"HueAboveRange", {"in.png", "-o", "out.png", "--hue", "1001"}, {"--hue 1001", "0 to 1000"}},
        {"FixedLightnessNegative", {"in.png", "-o", "out.png", "--variant", "fixed", "--lightness", "-5"},
         {"-5", "0 to 1000"}},
        {"SaturationNotANumber", {"in.png", "-o", "out.png", "--saturation", "lots"}, {"lots", "a number"}},
        {"GrainSizeAboveRange", {"in.png", "-o", "out.png", "--grain-size", "10.5"}, {"10.5", "0 to 10"}},
        {"SpeedAboveRange", {"in.png", "-o", "out.png", "--speed", "250"}, {"250", "0 to 200"}},
        {"KeyframeAboveRange", {"in.png", "-o", "out.png", "--speed", "0:24,10:300"}, {"300", "frame 10", "0 to 200"}},
        {"KeyframeSyntax", {"in.png", "-o", "out.png", "--hue", "0:0,x"}, {"0:0,x", "FRAME:VALUE"}},
        {"UnknownNoiseName", {"in.png", "-o", "out.png", "--noise", "sparkle"},
         {"sparkle", "uniform, squared, grain", "1 to 7"}},
        {"NoiseTypeZero", {"in.png", "-o", "out.png", "--noise", "0"}, {"--noise 0", "1 to 7"}},
        {"NoiseTypeEight", {"in.png", "-o", "out.png", "--noise", "8"}, {"--noise 8", "1 to 7"}},
        {"UnknownVariant", {"in.png", "-o", "out.png", "--variant", "both"}, {"both", "float or fixed"}},
        {"BackwardFrameRange", {"in.png", "-o", "out.####.png", "--frames", "9-3"}, {"9-3", "A-B"}},
        {"FrameRangeNotNumbers", {"in.png", "-o", "out.####.png", "--frames", "a-b"}, {"a-b", "A-B"}},
        {"TooManyFrames", {"in.png", "-o", "out.####.png", "--frames", "0-2147483647"},
         {"0-2147483647", "at most 1000000"}},
        {"NegativeFrame", {"in.png", "-o", "out.png", "--frame=-2"}, {"-2", "0 to"}},
        {"FrameBeyondHostTime", {"in.png", "-o", "out.png", "--frame", "3000000", "--fps", "24000/1001"},
         {"3000000", "frames up to"}},
        {"ZeroFrameRate", {"in.png", "-o", "out.png", "--fps", "0"}, {"--fps 0", "positive"}},
        {"ZeroDenominator", {"in.png", "-o", "out.png", "--fps", "30/0"}, {"30/0", "ratio"}},
        {"ZeroDownsample", {"in.png", "-o", "out.png", "--downsample", "0"}, {"--downsample 0", "1 to 64"}},
        {"ZeroThreads", {"in.png", "-o", "out.png", "--threads", "0"}, {"--threads 0", "1 to"}},
        {"OriginNotAPair", {"in.png", "-o", "out.png", "--origin", "8"}, {"--origin 8", "X,Y"}},
        {"LayerNotPositive", {"in.png", "-o", "out.png", "--layer", "0,16"}, {"--layer 0,16", "1 to"}},
        {"SizeWithAnInput", {"in.png", "-o", "out.png", "--size", "10,10"}, {"--size 10,10", "without an INPUT"}},
        {"UnknownOutputFormat", {"in.png", "-o", "out.nosuchformat"}, {"out.nosuchformat", ".png"}},
        {"RangeIntoOneFile", {"in.png", "-o", "out.png", "--frames", "0-2"}, {"out.png", "out.####.png"}},
        {"OutputFolderMissing", {"in.png", "-o", "nowhere/out.png"}, {"nowhere", "does not exist"}},
        {"MissingInput", {"missing.png", "-o", "out.png"}, {"missing.png"}},
        {"UnreadableInput", {"text.png", "-o", "out.png"}, {"text.png"}},
        {"PatternMatchesNothing", {"none.####.png", "-o", "out.####.png"}, {"none.####.png", "no file matches"}},
        {"SequenceFrameMissing", {"same.####.png", "-o", "out.####.png", "--frames", "1-3"},
         {"same.0003.png", "frame 3"}},
        {"SequenceSizesDiffer", {"mixed.####.png", "-o", "out.####.png"}, {"mixed.0002.png", "10 x 10", "one size"}},
        {"OutputIsTheInput", {"in.png", "-o", "in.png", "--hue", "10"}, {"in.png", "not an input"}},
        {"OutputOverwritesASequenceFrame", {"same.####.png", "-o", "same.%04d.png"}, {"same.0001.png", "not an input"}},
        {"ProjectFileNotJson", {"in.png", "-o", "out.png", "--params", "text.png"}, {"text.png", "JSON"}},
        {"ProjectFileOtherVariant", {"in.png", "-o", "out.png", "--params", "fixed.json", "--variant", "float"},
         {"fixed.json", "variant fixed"}},
        {"NoOutput", {"in.png"}, {"-o OUTPUT"}},
        {"TwoPlaceholdersInTheOutput", {"in.png", "-o", "o.%04d.%04d.png", "--frames", "1-2"},
         {"o.%04d.%04d.png", "2 frame-number placeholders", "exactly one"}},
        {"HashesAndPercentInTheInput", {"same.####.%04d.png", "-o", "o.####.png"}, {"exactly one"}},
        {"SpacePaddedPlaceholder", {"in.png", "-o", "o.%4d.png", "--frames", "1-2"}, {"%4d", "%0Nd"}},
        {"SequenceIntoOneFile", {"same.####.png", "-o", "one.png"}, {"one.png", "same.####.png", "output pattern"}},
        {"OutputIsAFolder", {"in.png", "-o", "folder.png"}, {"folder.png", "is a folder"}},
        {"ParamsIsAFolder", {"in.png", "-o", "out.png", "--params", "folder.png"}, {"folder.png", "is a folder"}},
        {"ParamsMissing", {"in.png", "-o", "out.png", "--params", "none.json"}, {"none.json", "No such file"}},
        {"MemoryLimitSyntax", {"in.png", "-o", "out.png", "--memory-limit", "lots"}, {"lots", "512M"}},
        {"BuiltinImageAboveTheMemoryLimit", {"-o", "out.png", "--size", "16384,16384", "--memory-limit", "1G"},
         {"--size 16384,16384", "1.0 GiB"}},
        {"ReadTimeLimitZero", {"in.png", "-o", "out.png", "--read-time-limit", "0"}, {"--read-time-limit 0", "above 0"}},
        {"UnknownOption", {"in.png", "-o", "out.png", "--hew", "10"}, {"--hew"}},
    };
    return table;
}

// A new folder is made and filled for each row, so no row sees what another left behind.
class Refused : public ::testing::TestWithParam<Refusal> {
protected:
    // These files are tied to the table: changing a name, size or frame number here changes which
    // refusal a row meets.
    void SetUp() override {
        writeTestImage(folder.file("in.png"), testImage(24, 16));
        // Has an image's extension but plain text inside. It serves both as an unreadable input
        // and as a project file that is not JSON.
        std::ofstream(folder.file("text.png")) << "not an image\n";
        // A folder named like an image, used as output and as project file, so the extension alone
        // cannot decide what it is.
        std::filesystem::create_directory(folder.file("folder.png"));
        // Frames 1 and 2 only, so a request for frames 1-3 must fail on frame 3.
        writeTestImage(folder.file("same.0001.png"), testImage(24, 16));
        writeTestImage(folder.file("same.0002.png"), testImage(24, 16, 2));
        writeTestImage(folder.file("mixed.0001.png"), testImage(24, 16));
        // Differs in size from frame 1, which is 24 x 16, so this is the file the error has to
        // name.
        writeTestImage(folder.file("mixed.0002.png"), testImage(10, 10));
        // Valid in itself, with no parameters, so the row that uses it can fail only because
        // --variant float contradicts the file.
        std::ofstream(folder.file("fixed.json"))
            << R"({"format": "vozezuva-project", "version": 1, "variant": "fixed", "parameters": []})";
    }
    ScratchFolder folder;
};

TEST_P(Refused, WithOneLineNamingTheValueAndNothingWritten) {
    const Refusal &refusal = GetParam();
    // Listed after the fixture has written its files and before the command runs, so the last
    // check sees only what the command did.
    const std::vector<std::string> before = folder.names();
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), refusal.args.begin(), refusal.args.end());
    const CliResult result = runCli(args, folder.path());

    EXPECT_EQ(result.status, 2) << result.err;
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // error begins with the prefix.
    EXPECT_EQ(result.err.rfind("vozezuva render: error: ", 0), 0u) << result.err;
    // Has to stop the test on empty output: size() - 1 would wrap round to the largest value,
    // which is also what find returns when there is no newline, and the next check would pass.
    ASSERT_FALSE(result.err.empty());
    // The first newline must be the last character, which means exactly one line, properly ended.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line:\n" << result.err;
    // The pieces are looked for separately and in any order, so the wording around them may change
    // freely.
    for (const std::string &mention : refusal.mentions) {
        EXPECT_NE(result.err.find(mention), std::string::npos)
            << "no \"" << mention << "\" in: " << result.err;
    }
    // Compares file names, so a new output, a leftover temporary file or a deleted input would
    // show.
    EXPECT_EQ(folder.names(), before);
}

// The row's name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal> &info) { return info.param.name; });

// The arguments are fine and the failure comes from loading the module, hence status 1. The test
// does not use the fixture, so its folder starts empty and must still be empty afterwards.
TEST(RefusedModule, MissingModuleIsARuntimeFailure) {
    ScratchFolder folder;
    const CliResult result =
        runCli({"render", "-o", "out.png", "--module", "no-such-module.so"}, folder.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no-such-module.so"), std::string::npos) << result.err;
    EXPECT_TRUE(folder.names().empty());
}

}  // namespace
}  // namespace vozezuva::cli::test
