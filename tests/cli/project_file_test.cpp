// Project files: what --save-params writes, that --params renders the same
// bytes, how options override it, and what a bad file gets.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/render_fixture.h"

namespace vozezuva::cli::test {
namespace {

using nlohmann::json;
using ProjectFileCommand = RenderFixture;

// Runs the command to save project files and to load them, and checks the result as parsed JSON,
// as rendered pixels or as an error message. Saved files go through readJson and paramEntry, which
// finds a parameter by its id; readJson throws on a missing or malformed file, so the tests assert
// the exit status first. Loading is checked by rendering the same frame with and without the file.
// Bad files come from a table of JSON texts, and the parameterised test writes one to the scratch
// folder, runs a render with it and expects a one-line refusal and no output.
json readJson(const std::string &path) {
    std::ifstream stream(path);
    return json::parse(stream);
}

// Returns a reference into document, which must outlive it. An id that is not there gives a JSON
// null, and reading a key from that null throws, so the test fails instead of comparing against
// nothing.
const json &paramEntry(const json &document, int id) {
    for (const json &entry : document["parameters"]) {
        if (entry["id"] == id) return entry;
    }
    // Static, so that the returned reference stays valid after the call.
    static const json none;
    return none;
}

// Uses the fixed variant, where strengths, sizes and speeds are saved as whole numbers scaled by
// 65536.
TEST_F(ProjectFileCommand, HoldsTheParametersAsTheHostStoresThem) {
    const CliResult result =
        runCli({"render", "--save-params", "p.json", "--variant", "fixed", "--noise", "grain", "--hue",
                "10", "--grain-size", "2.5", "--speed", "0:24,10:48"},
               folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    // No input or output is named, so the run only adds the project file beside the fixture's
    // in.png.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", "p.json"}));
    const json document = readJson(folder.file("p.json"));
    EXPECT_EQ(document["variant"], "fixed");
    EXPECT_EQ(document["matchName"], "VARE Vozezuva");
    // Options that were not given are saved too, such as parameter 3 with its 0 below.
    EXPECT_EQ(document["parameters"].size(), 7u);
    EXPECT_EQ(paramEntry(document, 0)["type"], "layer");
    // Noise names are saved as numbers counted from 1: uniform is 1, squared 2, grain 3.
    EXPECT_EQ(paramEntry(document, 1)["value"], 3);
    EXPECT_EQ(paramEntry(document, 2)["value"], 6554);  // 10 % of 65536, rounded
    EXPECT_EQ(paramEntry(document, 3)["value"], 0);
    EXPECT_EQ(paramEntry(document, 5)["value"], 163840);  // 2.5 in 16.16
    const json &speed = paramEntry(document, 6)["keyframes"];
    // Must stop the test here on a mismatch, because the lines below index the second key without
    // a check.
    ASSERT_EQ(speed.size(), 2u);
    // The file is saved at the default rate, where one frame is one time unit, so frame 10 is time
    // 10.
    EXPECT_EQ(speed[1]["time"], 10);
    EXPECT_EQ(speed[1]["value"], 48 * 65536);
}

// No variant is given, so this also pins float as the default. The value must come back as exactly
// 12.34; on the fixed scale it would be 12.34 x 655.36 = 8087.14, kept as 8087, which is about
// 12.3398.
TEST_F(ProjectFileCommand, FloatingStrengthsAreStoredAsTyped) {
    const CliResult result =
        runCli({"render", "--save-params", "p.json", "--saturation", "12.34"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const json document = readJson(folder.file("p.json"));
    EXPECT_EQ(document["variant"], "float");
    EXPECT_EQ(paramEntry(document, 4)["type"], "floating slider");
    EXPECT_EQ(paramEntry(document, 4)["value"].get<double>(), 12.34);
}

// Frame 6 makes the saved keys matter: lightness lies between its keys at 10 + 50 x 6/8 = 47.5,
// and speed is past its last key. In the override, a plain 0 replaces the whole lightness track;
// the noise kind and speed still come from the file but, with no strength left, the input comes
// back.
TEST_F(ProjectFileCommand, LoadingRendersTheSavedSettings) {
    const standin::Image saved =
        render({"--variant", "fixed", "--noise", "squared", "--lightness", "0:10,8:60", "--speed",
                "0:12,4:36", "--frame", "6", "--save-params", "p.json"},
               "saved.png");
    std::string why;
    EXPECT_TRUE(sameImage(render({"--params", "p.json", "--frame", "6"}, "loaded.png"), saved, &why))
        << why;
    // An option given with the file overrides the file's value.
    EXPECT_TRUE(sameImage(render({"--params", "p.json", "--lightness", "0", "--frame", "6"}, "over.png"),
                          input));
}

// Frame 10 at the default 24 units a second is 10/24 s. At 48 units the same moment is time 20, so
// the file has to be rescaled on loading and not just relabelled.
TEST_F(ProjectFileCommand, KeyTimesKeepTheirSecondsAtAnotherFrameRate) {
    ASSERT_EQ(runCli({"render", "--save-params", "p.json", "--hue", "0:0,10:50"}, folder.path()).status, 0);
    const CliResult result =
        runCli({"render", "--params", "p.json", "--fps", "48", "--save-params", "q.json"}, folder.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const json document = readJson(folder.file("q.json"));
    EXPECT_EQ(document["timeScale"], 48);
    EXPECT_EQ(paramEntry(document, 2)["keyframes"][1]["time"], 20);
}

// Time 1 becomes 1 x 24/48 = 0.5, which rounds up, and time 2 becomes exactly 1. Merging them
// would drop one of the two values, so the render is refused.
TEST_F(ProjectFileCommand, KeysThatMeetAtAnotherFrameRateAreRefused) {
    // At 48 units a second, times 1 and 2 are 1/48 s apart; at 24 both round to 1.
    std::ofstream(folder.file("p.json"))
        << R"({"format": "vozezuva-project", "version": 1, "variant": "fixed", "timeScale": 48,
              "parameters": [{"id": 6, "keyframes": [{"time": 1, "value": 0}, {"time": 2, "value": 65536}]}]})";
    const CliResult result = runCli(
        {"render", "in.png", "-o", "out.png", "--params", "p.json", "--fps", "24"}, folder.path());
    EXPECT_EQ(result.status, 2);
    // The message gives the times as they stand in the file, then the time they share after
    // conversion.
    EXPECT_NE(result.err.find("--params p.json: parameter 6 (Noise Animation Speed): keyframe times 1 "
                              "and 2 both fall on time 1 at 24 units per second"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.png", "p.json"}));
}

// Holds pointers only, so the texts must outlive the tests; string literals do.
struct BadFile {
    const char *name;
    const char *text;
    // A piece of the expected message, not the whole of it.
    const char *mentions;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// BadFile.
void PrintTo(const BadFile &file, std::ostream *out) { *out << file.name; }

// RenderFixture is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadProjectFile : public RenderFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadProjectFile, IsRefusedNamingTheProblem) {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // command reads it.
    std::ofstream(folder.file("bad.json")) << GetParam().text;
    const CliResult result = runCli({"render", "in.png", "-o", "out.png", "--params", "bad.json"},
                                    folder.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--params bad.json: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(GetParam().mentions), std::string::npos) << result.err;
    // One newline in all: a message from the JSON library or a line break taken from the file must
    // not spread the error over several lines.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"bad.json", "in.png"}));
}

// Continues an object after its opening brace and ends in a comma, so at least one more field must
// follow. It is a macro because adjacent literals are joined at compile time.
#define HEAD R"("format": "vozezuva-project", "version": 1, )"
// Range cases sit just past a limit where they can: 4294967296 is one above the largest timeScale,
// 2147483648 one above the largest frameStep. The hue limit 655360 is 1000 % at 65536 for 100 %.
// 1e999 has no finite double and 18446744073709551616 fits no 64-bit integer, so neither can be
// checked after an ordinary conversion. In the last row JSON decodes \n to a real line break,
// which the message must show escaped.
INSTANTIATE_TEST_SUITE_P(
    Table, BadProjectFile,
    ::testing::Values(
        BadFile{"NotJson", "{ nope", "not valid JSON"},
        BadFile{"NotAnObject", "[1, 2]", "one JSON object"},
        BadFile{"WrongFormat", R"({"format": "other", "version": 1})", "\"format\""},
        BadFile{"FutureVersion", R"({"format": "vozezuva-project", "version": 2})", "\"version\""},
        BadFile{"UnknownVariant", "{" HEAD R"("variant": "double", "parameters": []})", "double"},
        BadFile{"NoParameters", "{" HEAD R"("variant": "float"})", "\"parameters\""},
        BadFile{"UnknownParameter", "{" HEAD R"("variant": "float", "parameters": [{"id": 9, "value": 1}]})",
                "parameter 9"},
        BadFile{"ParameterTwice",
                "{" HEAD R"("variant": "float", "parameters": [{"id": 2, "value": 1}, {"id": 2, "value": 2}]})",
                "appears twice"},
        BadFile{"HueOutOfRange", "{" HEAD R"("variant": "fixed", "parameters": [{"id": 2, "value": 700000}]})",
                "0 to 655360"},
        BadFile{"FractionalFixedValue",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 5, "value": 1.5}]})", "whole numbers"},
        BadFile{"NoiseOutOfRange", "{" HEAD R"("variant": "float", "parameters": [{"id": 1, "value": 9}]})",
                "1 to 7"},
        BadFile{"TypeMismatch",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 2, "type": "floating slider", "value": 1}]})",
                "fixed slider"},
        BadFile{"EmptyKeyframes",
                "{" HEAD R"("variant": "float", "parameters": [{"id": 6, "keyframes": []}]})", "non-empty"},
        BadFile{"ValueAndKeyframes",
                "{" HEAD R"("variant": "float", "parameters": [{"id": 6, "value": 1, "keyframes": []}]})",
                "either"},
        BadFile{"TextValue", "{" HEAD R"("variant": "float", "parameters": [{"id": 3, "value": "x"}]})",
                "a number"},
        // Numbers beyond a double, and integers beyond the field they go into:
        // never wrapped, never the JSON library's own message.
        BadFile{"ValueBeyondDouble",
                "{" HEAD R"("variant": "float", "parameters": [{"id": 3, "value": 1e999}]})",
                "parameters[0].value: 1e999 is out of range; allowed a finite number"},
        BadFile{"TimeBeyondDouble",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": -1e999, "value": 0}]}]})",
                "parameters[0].keyframes[0].time: -1e999 is out of range; allowed integers -2147483648 to 2147483647"},
        BadFile{"TimeOf2To64Minus1",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": 18446744073709551615, "value": 0}]}]})",
                "\"time\" 18446744073709551615 is out of range; allowed integers -2147483648 to 2147483647"},
        BadFile{"TimeOf2To63",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": 9223372036854775808, "value": 0}]}]})",
                "\"time\" 9223372036854775808 is out of range"},
        BadFile{"TimeBeyond64Bits",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": 18446744073709551616, "value": 0}]}]})",
                "is out of range; allowed integers -2147483648 to 2147483647"},
        BadFile{"TimeBeyondInt32",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": -2147483649, "value": 0}]}]})",
                "\"time\" -2147483649 is out of range; allowed integers -2147483648 to 2147483647"},
        BadFile{"FractionalTime",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": 1.5, "value": 0}]}]})",
                "\"time\" 1.5 is not an integer"},
        BadFile{"TimeScaleBeyondUint32", "{" HEAD R"("variant": "fixed", "timeScale": 4294967296, "parameters": []})",
                "\"timeScale\" 4294967296 is out of range; allowed integers 1 to 4294967295"},
        BadFile{"FrameStepBeyondInt32", "{" HEAD R"("variant": "fixed", "frameStep": 2147483648, "parameters": []})",
                "\"frameStep\" 2147483648 is out of range; allowed integers 1 to 2147483647"},
        BadFile{"IdBeyondDouble", "{" HEAD R"("variant": "fixed", "parameters": [{"id": 1e400, "value": 0}]})",
                "parameters[0].id: 1e400 is out of range; allowed integers 0 to 1000"},
        BadFile{"VersionBeyondDouble", R"({"format": "vozezuva-project", "version": 2e308})",
                "version: 2e308 is out of range; allowed 1"},
        BadFile{"TwoKeysAtOneTime",
                "{" HEAD R"("variant": "fixed", "parameters": [{"id": 6, "keyframes": [{"time": 5, "value": 0}, {"time": 5, "value": 1}]}]})",
                "two keyframes at time 5"},
        BadFile{"ControlCharacterInVariant", "{" HEAD R"("variant": "fi\nxed", "parameters": []})",
                "fi\\x0Axed"}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return info.param.name; });
#undef HEAD

}  // namespace
}  // namespace vozezuva::cli::test
