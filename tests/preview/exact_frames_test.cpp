// The bytes the page receives are the module's bytes: every frame the server
// sends at full resolution equals, byte for byte, what the copied `vozezuva
// render` line writes, and a frame at 1/2 equals that line with --downsample 2.
// The look is set partly by the preview's options and partly by the page's
// edits, over both variants and the noise kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli/preview/canvas_bytes.h"
#include "tests/cli/cli_run.h"
#include "tests/preview/running_preview.h"

namespace vozezuva::cli::test {
namespace {

using nlohmann::json;

struct ExactCase {
    const char *name;
    bool sequence;                    // a frame pattern rather than a still
    RenderOptions options;            // besides input, frames and module
    std::vector<json> edits;          // as the page sends them
    int32_t width = 37;               // of the plates
    int32_t height = 23;
};

void PrintTo(const ExactCase &c, std::ostream *out) { *out << c.name; }

std::vector<ExactCase> exactCases() {
    std::vector<ExactCase> cases;
    {
        ExactCase c{"Uniform_Float", false, {}, {}};
        c.edits = {{{"id", 2}, {"value", 10}}, {{"id", 3}, {"value", 20}}, {{"id", 4}, {"value", 33.3}}};
        cases.push_back(c);
    }
    {
        ExactCase c{"Squared_Fixed_KeyedLightness_NtscRate", false, {}, {}};
        c.options.variant = "fixed";
        c.options.fps = "24000/1001";
        c.options.sliders["--speed"] = "12";
        c.edits = {{{"id", 1}, {"value", 2}},
                   {{"id", 3}, {"keys", {{{"frame", 0}, {"value", 0}}, {{"frame", 3}, {"value", 40}}}}},
                   {{"id", 4}, {"value", 12.3}}};
        cases.push_back(c);
    }
    {
        ExactCase c{"Grain_Float_LayerAndOrigin", false, {}, {}};
        c.options.layer = "100,80";
        c.options.origin = "-21,-10";
        c.edits = {{{"id", 1}, {"value", 3}}, {{"id", 5}, {"value", 2.5}}, {{"id", 4}, {"value", 40}},
                   {{"id", 2}, {"value", 5}}};
        cases.push_back(c);
    }
    {
        ExactCase c{"Grain_Fixed_Sequence_KeyedSpeed", true, {}, {}};
        c.options.variant = "fixed";
        c.options.noise = "grain";
        c.edits = {{{"id", 3}, {"value", 25}},
                   {{"id", 6}, {"keys", {{{"frame", 1}, {"value", 0}}, {{"frame", 3}, {"value", 60}}}}}};
        cases.push_back(c);
    }
    {
        // Large enough for several bands a thread, as a real frame: Grain's
        // bands are then smoothed in place, over each other's rows, while the
        // bytes are made as the bands finish.
        ExactCase c{"Grain_Float_InBands", false, {}, {}};
        c.options.noise = "grain";
        c.edits = {{{"id", 5}, {"value", 1.5}}, {{"id", 3}, {"value", 30}}};
        c.width = 480;
        c.height = 400;
        cases.push_back(c);
    }
    {
        ExactCase c{"SmoothNoiseType5_FromTheOptions", false, {}, {}};
        c.options.noise = "5";
        c.options.sliders["--grain-size"] = "3";
        c.edits = {{{"id", 3}, {"value", 30}}};
        cases.push_back(c);
    }
    return cases;
}

class ExactFrames : public ::testing::TestWithParam<ExactCase> {};

standin::Image frameFrom(const httplib::Result &result) {
    standin::Image image;
    if (!result || result->status != 200) return image;
    image.width = std::stoi(result->get_header_value("X-Frame-Width"));
    image.height = std::stoi(result->get_header_value("X-Frame-Height"));
    image.rowBytes = image.width * 4;
    // Back from canvas order (red, green, blue, alpha) to the host's.
    image.bytes.resize(result->body.size());
    for (std::size_t i = 0; i + 3 < result->body.size(); i += 4) {
        image.bytes[i] = static_cast<uint8_t>(result->body[i + 3]);
        image.bytes[i + 1] = static_cast<uint8_t>(result->body[i]);
        image.bytes[i + 2] = static_cast<uint8_t>(result->body[i + 1]);
        image.bytes[i + 3] = static_cast<uint8_t>(result->body[i + 2]);
    }
    return image;
}

int runLine(const std::string &line, const std::string &folder) {
    const std::string shell = "cd '" + folder + "' && " + line + " 2>stderr.txt";
    return std::system(shell.c_str());
}

TEST_P(ExactFrames, PageFramesAreTheCopiedRenderCommandsBytes) {
    const ExactCase &c = GetParam();
    ScratchFolder folder;
    preview::SessionOptions options = sessionOptions(folder.file("look.json"));
    options.render = c.options;
    options.render.module = VOZEZUVA_MODULE_PATH;
    options.render.saveParams = folder.file("look.json");
    if (c.sequence) {
        for (int frame = 0; frame < 4; ++frame) {
            writeTestImage(folder.file("plate." + std::to_string(frame) + ".png"),
                           testImage(c.width, c.height, 11 + static_cast<uint32_t>(frame)));
        }
        options.render.input = folder.file("plate.%d.png");
    } else {
        writeTestImage(folder.file("plate.png"), testImage(c.width, c.height, 5));
        options.render.input = folder.file("plate.png");
        options.render.frames = "0-3";
    }

    RunningPreview preview(std::move(options));
    for (const json &edit : c.edits) {
        const auto [status, answer] = preview.edit(edit);
        ASSERT_EQ(status, 200) << edit.dump() << ": " << answer.dump();
    }
    const std::string line = preview.getJson("api/command")["command"];
    ASSERT_EQ(line.rfind(std::string(VOZEZUVA_CLI_PATH) + " render ", 0), 0U) << line;

    std::filesystem::create_directory(folder.file("full"));
    std::filesystem::create_directory(folder.file("half"));
    ASSERT_EQ(runLine(line, folder.file("full")), 0) << line;
    ASSERT_EQ(runLine(line + " --downsample 2", folder.file("half")), 0) << line;

    for (int frame = 0; frame < 4; ++frame) {
        const std::string name = "plate-vozezuva.000" + std::to_string(frame) + ".png";
        for (const auto &[scale, sub] : {std::pair{1, "full/"}, std::pair{2, "half/"}}) {
            const standin::Image page = frameFrom(
                preview.get("api/frame?frame=" + std::to_string(frame) + "&scale=" + std::to_string(scale)));
            const standin::Image rendered = readBack(folder.file(sub + name));
            std::string why;
            EXPECT_TRUE(sameImage(page, rendered, &why))
                << "frame " << frame << " at 1/" << scale << ": " << why << "\n" << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, ExactFrames, ::testing::ValuesIn(exactCases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vozezuva::cli::test
