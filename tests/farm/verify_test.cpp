// Chunks through the built command: a range rendered in chunks gives the files
// of one render of the whole range, byte for byte, with a manifest per chunk;
// verify passes them, and names every frame that is then removed, damaged,
// replaced or left unlisted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/cli/cli_run.h"

namespace vozezuva::cli::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so that two PNG files compare equal only when their encoding
// matches too, not just their pixels. A file that cannot be opened gives an empty string.
std::string bytesOf(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The look has to vary over the range: the AnotherFramesImage row puts frame 3's file in the place
// of frame 5's and expects a different SHA-256.
const std::vector<std::string> kLook = {"--hue", "10", "--lightness", "0:5,9:30", "--noise", "squared"};

class Chunked : public ::testing::Test {
protected:
    // Every test starts from a good farm folder: ten frames rendered as four chunks, each with its
    // own manifest. The tests then damage or replace parts of it.
    void SetUp() override {
        writeTestImage(folder.file("in.png"), testImage(24, 16));
        fs::create_directory(folder.file("farm"));
        for (int k = 1; k <= 4; ++k) render("farm/n.####.png", {"--chunk", std::to_string(k) + "/4"});
    }

    // The range is the whole 0-9 on each call; a --chunk in extra narrows it. Passing look
    // replaces kLook entirely instead of adding to it. ASSERT_EQ needs a void function and returns
    // only from this helper, so the calling test carries on after a failed render.
    void render(const std::string &output, std::vector<std::string> extra,
                const std::vector<std::string> &look = kLook) {
        std::vector<std::string> args = {"render", "in.png", "-o", output, "--frames", "0-9"};
        args.insert(args.end(), look.begin(), look.end());
        args.insert(args.end(), extra.begin(), extra.end());
        const CliResult result = runCli(args, folder.path());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
    }

    // Hands back the result unchecked, because some tests expect status 0 and others status 1.
    CliResult verify(const std::string &frames = "0-9") {
        return runCli({"verify", "farm/n.####.png", "--frames", frames}, folder.path());
    }

    // GoogleTest builds a new fixture object for each test, so damage done in one test does not
    // reach the next.
    ScratchFolder folder;
};

TEST_F(Chunked, FramesEqualOneRenderOfTheRangeAndVerifyPasses) {
    fs::create_directory(folder.file("local"));
    render("local/n.####.png", {});
    // The name is padded by a fixed "n.000", which gives the four digits of #### only for frames 0
    // to 9. A longer range would need real padding.
    for (int frame = 0; frame <= 9; ++frame) {
        const std::string name = "n.000" + std::to_string(frame) + ".png";
        EXPECT_EQ(bytesOf(folder.file("farm/" + name)), bytesOf(folder.file("local/" + name))) << name;
    }
    std::vector<std::string> manifests;
    for (const auto &entry : fs::directory_iterator(folder.file("farm"))) {
        const std::string name = entry.path().filename();
        if (name.find(".manifest.json") != std::string::npos) manifests.push_back(name);
    }
    // A directory is iterated in no particular order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(manifests.begin(), manifests.end());
    // Ten frames in four chunks leave a remainder of 2, and the first two chunks take one frame
    // more: 3, 3, 2 and 2 frames, which gives 0-2, 3-5, 6-7 and 8-9.
    EXPECT_EQ(manifests, (std::vector<std::string>{
                             "n.frames-0000-0002.manifest.json", "n.frames-0003-0005.manifest.json",
                             "n.frames-0006-0007.manifest.json", "n.frames-0008-0009.manifest.json"}));

    const CliResult result = verify();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "farm/n.####.png frames 0-9: 10 of 10 good\n");
}

TEST_F(Chunked, SkipExistingRendersOnlyTheMissingFramesOfAChunk) {
    // Identifies the file behind a name: a frame replaced by a new file shows up as another inode
    // number even when its bytes are the same. A failed stat gives 0.
    const auto inode = [&](const std::string &name) {
        struct stat info {};
        return ::stat(folder.file(name).c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const ino_t kept = inode("farm/n.0003.png");
    // Chunk 2/4 holds frames 3 to 5. Frame 4 and the manifest go while 3 and 5 stay, so for verify
    // to pass below, the new manifest has to list the two skipped frames as well as the rendered
    // one.
    fs::remove(folder.file("farm/n.0004.png"));
    fs::remove(folder.file("farm/n.frames-0003-0005.manifest.json"));
    render("farm/n.####.png", {"--chunk", "2/4", "--skip-existing"});
    EXPECT_EQ(inode("farm/n.0003.png"), kept) << "an existing frame was written again";
    EXPECT_TRUE(fs::exists(folder.file("farm/n.0004.png")));
    const CliResult result = verify();
    EXPECT_EQ(result.status, 0) << result.out;
}

TEST_F(Chunked, RenderingAChunkAgainReplacesItsManifest) {
    // Only the hue is passed, so frames 3 to 5 get new bytes. If the chunk's earlier manifest
    // still counted, its SHA-256s would no longer match and verify would return 1.
    render("farm/n.####.png", {"--chunk", "2/4"}, {"--hue", "40"});
    const CliResult result = verify();
    EXPECT_EQ(result.status, 0) << result.out;
}

// One row of the table: a change made to the good farm folder, and what verify must then print,
// line by line.
struct Damage {
    // Also the test's name suffix, so it must be unique in the table and hold only letters, digits
    // and underscores.
    const char *name;
    std::function<void(const ScratchFolder &)> apply;
    std::string frames;                 // the range verify checks
    std::vector<std::string> expected;  // each a line verify prints, before the summary
    std::string summary;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Damage. Failure messages then show the row's name instead of a dump of the struct's bytes.
void PrintTo(const Damage &damage, std::ostream *out) { *out << damage.name; }

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// verify reads the file.
void overwrite(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Built on the first call and kept. The rows rely on the split made in SetUp: removing the
// 0006-0007 manifest, for example, unlists exactly frames 6 and 7, which leaves 8 of 10 good.
const std::vector<Damage> &damages() {
    static const std::vector<Damage> table = {
        {"MissingFrame", [](const ScratchFolder &f) { fs::remove(f.file("farm/n.0004.png")); }, "0-9",
         {"frame 4: farm/n.0004.png: missing"}, "9 of 10 good"},
        {"FramesBeyondTheRender", [](const ScratchFolder &) {}, "8-11",
         {"frame 10: farm/n.0010.png: missing", "frame 11: farm/n.0011.png: missing"}, "2 of 4 good"},
        {"NotAnImage", [](const ScratchFolder &f) { overwrite(f.file("farm/n.0007.png"), "garbage"); },
         "0-9", {"frame 7: farm/n.0007.png: does not decode ("}, "9 of 10 good"},
        {"AnotherFramesImage",
         [](const ScratchFolder &f) {
             // The copy is a valid PNG that decodes, so only its SHA-256 gives it away. Without
             // overwrite_existing, copy_file would throw because the target exists.
             fs::copy_file(f.file("farm/n.0003.png"), f.file("farm/n.0005.png"),
                           fs::copy_options::overwrite_existing);
         },
         "0-9", {"frame 5: farm/n.0005.png: wrong: SHA-256 "}, "9 of 10 good"},
        {"ExtraBytes",
         [](const ScratchFolder &f) { std::ofstream(f.file("farm/n.0009.png"), std::ios::app) << "x"; },
         "0-9", {"frame 9: farm/n.0009.png: wrong: SHA-256 "}, "9 of 10 good"},
        {"ManifestRemoved",
         [](const ScratchFolder &f) { fs::remove(f.file("farm/n.frames-0006-0007.manifest.json")); },
         "0-9",
         {"frame 6: farm/n.0006.png: listed in no manifest",
          "frame 7: farm/n.0007.png: listed in no manifest"},
         "8 of 10 good"},
        {"ManifestDamaged",
         [](const ScratchFolder &f) { overwrite(f.file("farm/n.frames-0008-0009.manifest.json"), "{"); },
         "0-9",
         {"farm/n.frames-0008-0009.manifest.json: not JSON",
          "frame 8: farm/n.0008.png: listed in no manifest",
          "frame 9: farm/n.0009.png: listed in no manifest"},
         "8 of 10 good, 1 unreadable manifest"},
    };
    return table;
}

// Takes SetUp and its helpers from Chunked; WithParamInterface adds the table row, since Chunked
// itself is a plain test fixture.
class Damaged : public Chunked, public ::testing::WithParamInterface<Damage> {};

TEST_P(Damaged, VerifyNamesEveryBadFrameAndFails) {
    const Damage &damage = GetParam();
    damage.apply(folder);
    const CliResult result = verify(damage.frames);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    std::istringstream lines(result.out);
    std::string line;
    // The output is matched in order and in full: the expected lines, then the summary, then
    // nothing. For FramesBeyondTheRender that means frame 10, frame 11, and a summary ending in
    // "frames 8-11: 2 of 4 good".
    for (const std::string &expected : damage.expected) {
        ASSERT_TRUE(std::getline(lines, line)) << "ended before " << expected << " in:\n" << result.out;
        // rfind from position 0 tests for a prefix, because some rows stop before the hash or the
        // decoder's message.
        EXPECT_EQ(line.rfind(expected, 0), 0u) << "expected " << expected << "\n got " << line;
    }
    ASSERT_TRUE(std::getline(lines, line)) << result.out;
    EXPECT_EQ(line, "farm/n.####.png frames " + damage.frames + ": " + damage.summary);
    EXPECT_FALSE(std::getline(lines, line)) << "more lines: " << line;
}

INSTANTIATE_TEST_SUITE_P(Table, Damaged, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage> &info) { return info.param.name; });

TEST_F(Chunked, AStaleManifestOfAnotherLookIsNamed) {
    // An older split of the same frames, rendered with another look: its frames
    // were replaced since, but its manifest stayed.
    fs::create_directory(folder.file("old"));
    // Half of ten frames is 0 to 4, so this manifest has a name of its own and lands beside the
    // 0000-0002 one instead of replacing it. Both then list frame 0, with different hashes because
    // the hue differs.
    render("old/n.####.png", {"--chunk", "1/2"}, {"--hue", "50"});
    fs::copy_file(folder.file("old/n.frames-0000-0004.manifest.json"),
                  folder.file("farm/n.frames-0000-0004.manifest.json"));
    const CliResult result = verify("0-0");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("frame 0: farm/n.0000.png: listed with different SHA-256s by "
                              "n.frames-0000-0002.manifest.json and n.frames-0000-0004.manifest.json"),
              std::string::npos)
        << result.out;
}

TEST(ChunkRefusals, NameTheValueAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    // Shared by all the cases and left without an input image: each command has to be refused for
    // its options alone.
    ScratchFolder folder;
    for (const Case &c : {
             Case{{"render", "-o", "n.####.png", "--frames", "0-9", "--chunk", "5/4"},
                  {"vozezuva render: error: --chunk 5/4", "K from 1 to 4"}},
             Case{{"render", "-o", "n.####.png", "--frames", "0-9", "--chunk", "1/11"},
                  {"--chunk 1/11", "N from 1 to 10"}},
             Case{{"render", "-o", "n.####.png", "--chunk", "1/2"}, {"--chunk 1/2", "--frames A-B"}},
             Case{{"render", "-o", "n.png", "--frame", "3", "--chunk", "1/1"}, {"--chunk 1/1", "--frames A-B"}},
             Case{{"render", "-o", "n.png", "--frames", "3", "--chunk", "1/1"},
                  {"--chunk 1/1", "frame-number pattern"}},
             Case{{"verify", "n.png", "--frames", "0-9"}, {"vozezuva verify: error: n.png", "frame-number pattern"}},
             Case{{"verify", "n.####.png", "--frames", "9-0"}, {"--frames 9-0"}},
             Case{{"verify", "n.####.png"}, {"--frames"}},
         }) {
        const CliResult result = runCli(c.args, folder.path());
        // Status 2 marks a refused command line, as distinct from the 1 that verify returns for
        // bad frames.
        EXPECT_EQ(result.status, 2) << result.err;
        for (const std::string &mention : c.mentions) {
            EXPECT_NE(result.err.find(mention), std::string::npos)
                << "no \"" << mention << "\" in: " << result.err;
        }
        EXPECT_TRUE(folder.names().empty());
    }
}

}  // namespace
}  // namespace vozezuva::cli::test
