// Manifests: their names beside the outputs, their text read back, which files
// of a folder count as a sequence's manifests, and the refusal of files that
// are not manifests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/cli_error.h"
#include "cli/farm/manifest.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

// Checks the manifests that record which frames a chunk rendered: how they are named, written,
// found in a folder and read back. A frame pattern drives both the naming and the search, so
// manifests are tied to the output sequence they sit beside. The round trip writes manifestText to
// a scratch folder and reads only the frame list back with readManifestFrames; the other fields
// are looked for in the text itself. Files that do not qualify are refused with a UsageError
// naming the file and the reason.
FramePattern patternOf(const std::string &text) {
    // The text has to hold a frame-number pattern, because the value is taken out of the optional
    // either way.
    const auto pattern = FramePattern::find(text);
    EXPECT_TRUE(pattern.has_value()) << text;
    return *pattern;
}

Manifest sampleManifest(const std::string &output) {
    Manifest manifest;
    manifest.commandVersion = "1.0";
    manifest.modulePath = "/farm/bin/vozezuva.so";
    manifest.moduleVersion = "0x00080E00";
    // The repeated letters give 64 characters, the length of a SHA-256 in hex, and differ so that
    // two mixed-up fields would show.
    manifest.moduleSha256 = std::string(64, 'b');
    manifest.paramsFile = "shot.project.json";
    manifest.paramsSha256 = std::string(64, 'c');
    manifest.lookText = R"({"format": "vozezuva-project", "version": 1})";
    manifest.output = output;
    manifest.range = {0, 9};
    // Agrees with the frames below: chunk 2 of 4 of the frames 0 to 9 holds 3, 4 and 5.
    manifest.chunk = {2, 4};
    manifest.frames = {{3, "n.0003.png", std::string(64, '3')},
                       {4, "n.0004.png", std::string(64, '4')},
                       {5, "n.0005.png", std::string(64, '5')}};
    return manifest;
}

TEST(Manifest, IsNamedAfterTheSequenceAndTheChunksFrames) {
    struct Case {
        const char *output;
        FrameRange frames;
        const char *path;
    };
    // The extension and the separator before the frame number are dropped, so "shot_v2_####.tif"
    // becomes "shot_v2". Numbers are padded to four digits but not cut, as 123456 shows. When the
    // pattern is the whole file name, the result starts with "frames-" and has no leading dot.
    for (const Case &c : {Case{"out/noisy.####.png", {5, 9}, "out/noisy.frames-0005-0009.manifest.json"},
                          Case{"noisy.%04d.exr", {0, 0}, "noisy.frames-0000-0000.manifest.json"},
                          Case{"shot_v2_####.tif", {12, 15}, "shot_v2.frames-0012-0015.manifest.json"},
                          Case{"a/b-#.png", {99999, 123456}, "a/b.frames-99999-123456.manifest.json"},
                          Case{"r/####.png", {1, 2}, "r/frames-0001-0002.manifest.json"}}) {
        EXPECT_EQ(manifestPath(patternOf(c.output), c.frames), c.path) << c.output;
    }
}

TEST(Manifest, TextReadsBackItsFrames) {
    test::ScratchFolder folder;
    const Manifest manifest = sampleManifest(folder.file("n.####.png"));
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before it is read back.
    std::ofstream(folder.file("m.manifest.json")) << manifestText(manifest);
    const std::vector<ManifestFrame> frames = readManifestFrames(folder.file("m.manifest.json"));
    // Has to stop on a wrong count, since the loop indexes the sample's three frames.
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame, manifest.frames[i].frame);
        EXPECT_EQ(frames[i].file, manifest.frames[i].file);
        EXPECT_EQ(frames[i].sha256, manifest.frames[i].sha256);
    }
    // What made the frames is there for people to read.
    const std::string text = manifestText(manifest);
    // The whole range is 0 to 9, so a first of 3 and a last of 5 can only describe the chunk's own
    // frames. The fragments include the single space after each colon, so a change of JSON spacing
    // fails here too.
    for (const char *mention : {"\"version\": \"1.0\"", "0x00080E00", "shot.project.json",
                                "\"index\": 2", "\"count\": 4", "\"first\": 3", "\"last\": 5",
                                "vozezuva-project"}) {
        EXPECT_NE(text.find(mention), std::string::npos) << mention << " not in\n" << text;
    }
}

TEST(Manifest, FoundOnlyForItsOwnSequence) {
    test::ScratchFolder folder;
    for (const char *name : {"n.frames-0000-0004.manifest.json", "n.frames-0005-0009.manifest.json",
                             "n.v2.frames-0000-0009.manifest.json",    // another sequence
                             ".n.frames-0000-0004.manifest.tmp-12-0.json",  // being written
                             "n.frames-0000-0004.json", "n.0001.png"}) {
        // The files hold no manifest content, so the search has to decide by the name and not by
        // reading them.
        std::ofstream(folder.file(name)) << "{}";
    }
    // Its name fits in full, yet a folder is no manifest and must not be listed.
    std::filesystem::create_directory(folder.file("n.frames-0010-0014.manifest.json"));
    // The vectors are compared in order, so the result has to come with the lower frames first.
    // "n.v2" shows that sharing the start "n." is not enough to belong to the sequence.
    EXPECT_EQ(findManifests(patternOf(folder.file("n.####.png"))),
              (std::vector<std::string>{folder.file("n.frames-0000-0004.manifest.json"),
                                        folder.file("n.frames-0005-0009.manifest.json")}));
    // A folder that does not exist gives an empty list and not an error.
    EXPECT_TRUE(findManifests(patternOf(folder.file("none/n.####.png"))).empty());
}

TEST(Manifest, RefusesFilesThatAreNotManifests) {
    test::ScratchFolder folder;
    struct Case {
        const char *text;
        const char *mention;
    };
    // The cases go from the outside in: the JSON, the format, the version, the frame list and then
    // one entry of it. "[1, 2]" is valid JSON but no object, and is refused with the same words. A
    // frame number given as the string "1" counts as a malformed entry, while -1 has the right
    // type and is refused for its value.
    for (const Case &c : {
             Case{"not json", "not JSON"},
             Case{"[1, 2]", "not JSON"},
             Case{R"({"format": "vozezuva-project", "version": 1, "frames": []})", "format"},
             Case{R"({"format": "vozezuva-manifest", "version": 2, "frames": []})", "version"},
             Case{R"({"format": "vozezuva-manifest", "version": 1})", "no list of frames"},
             Case{R"({"format": "vozezuva-manifest", "version": 1, "frames": [{"frame": 1}]})",
                  "{frame, file, sha256}"},
             Case{R"({"format": "vozezuva-manifest", "version": 1,
                      "frames": [{"frame": "1", "file": "a.png", "sha256": "00"}]})",
                  "{frame, file, sha256}"},
             Case{R"({"format": "vozezuva-manifest", "version": 1,
                      "frames": [{"frame": -1, "file": "a.png", "sha256": "00"}]})",
                  "frame -1"},
         }) {
        std::ofstream(folder.file("bad.manifest.json"), std::ios::trunc) << c.text;
        try {
            readManifestFrames(folder.file("bad.manifest.json"));
            ADD_FAILURE() << c.text << " was read";
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find("bad.manifest.json"), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.mention), std::string::npos)
                << "no \"" << c.mention << "\" in: " << error.what();
        }
    }
}

}  // namespace
}  // namespace vozezuva::cli
