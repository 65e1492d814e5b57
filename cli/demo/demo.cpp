#include "cli/demo/demo.h"

#include <array>
#include <filesystem>

#include "cli/io/atomic_output.h"
#include "cli/io/builtin_image.h"
#include "cli/io/image_file.h"
#include "cli/cli_error.h"
#include "cli/demo/contact_sheet.h"
#include "cli/options/effect_settings.h"
#include "cli/jobs/render_job.h"

namespace vozezuva::cli {
namespace {

// Small enough for a sheet of twenty tiles to fit a screen.
constexpr int32_t kTileWidth = 256;
constexpr int32_t kTileHeight = 144;
constexpr int kColumns = 5;
constexpr std::array<int32_t, 5> kFrames = {0, 6, 12, 18, 24};
constexpr std::array<int32_t, 4> kSmoothTypes = {4, 5, 6, 7};

// Settings strong enough to see on a small tile, in the user's units.
struct DemoSetting {
    int32_t id;
    SliderUnit unit;
    double value;
};
constexpr std::array<DemoSetting, 5> kSettings = {{
    {kParamHue, SliderUnit::Percent, 8.0},
    {kParamLightness, SliderUnit::Percent, 30.0},
    {kParamSaturation, SliderUnit::Percent, 30.0},
    {kParamGrainSize, SliderUnit::Plain, 2.0},
    {kParamSpeed, SliderUnit::Plain, 24.0},
}};

standin::Image renderTile(EffectSession &session, const standin::Image &source, int32_t frame) {
    RenderSetup setup;  // 24 frames per second, full resolution
    standin::Image input = source;
    standin::Image output(source.width, source.height);
    const standin::CommandResult result =
        session.effect().render(requestFor(setup, frame, source.width, source.height), input, output);
    if (result.code != 0) {
        throw RuntimeFailure("demo frame " + std::to_string(frame) +
                             ": the plug-in failed with error code " + std::to_string(result.code));
    }
    return output;
}

void setNoiseType(EffectSession &session, int32_t type) {
    session.effect().params().setConstant(kParamNoise, type);
    session.effect().updateParamUi();
}

}  // namespace

std::string demoOutputPath(const std::string &output) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    if (!fs::is_directory(output, ignored) && fs::path(output).has_extension() &&
        canWriteImageFormat(output)) {
        return output;
    }
    // A folder for the sheet: make it when it is missing.
    fs::create_directories(output, ignored);
    return (fs::path(output) / kDemoFileName).string();
}

std::string runDemo(EffectSession &session, const std::string &output) {
    const std::string path = demoOutputPath(output);
    requireOutputFolder(path);

    for (const DemoSetting &setting : kSettings) {
        const ParamRecord &record = session.declared(setting.id);
        session.effect().params().setConstant(setting.id, toStored(record, setting.unit, setting.value));
    }
    const standin::Image source = builtinImage(kTileWidth, kTileHeight);
    const std::vector<std::string> names = popupChoices(session.declared(kParamNoise));

    // The sheet is rendered one tile after another: the noise type changes
    // between tiles, and parameters must hold still while renders run.
    std::vector<Tile> tiles;
    tiles.push_back({source, "Original"});
    for (int32_t type : kSmoothTypes) {
        setNoiseType(session, type);
        tiles.push_back({renderTile(session, source, 0), "Smooth " + std::to_string(type)});
    }
    for (std::size_t choice = 0; choice < names.size(); ++choice) {
        setNoiseType(session, static_cast<int32_t>(choice + 1));
        for (int32_t frame : kFrames) {
            tiles.push_back({renderTile(session, source, frame),
                             names[choice] + ", frame " + std::to_string(frame)});
        }
    }

    const standin::Image sheet = contactSheet(tiles, kColumns);
    writeImageAtomically(path, sheet);
    return path;
}

}  // namespace vozezuva::cli
