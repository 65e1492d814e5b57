/*
 * Writes small synthetic plates to disk, takes them through the module, and reads the results back
 * for tests to compare. The samples writePlate stores depend only on the PlateCase and the pixel's
 * position, so the same case gives the same values on each call. renderPlate then runs the whole
 * path in a fixed order: read, module frame, render, add the result back, write. The inspecting
 * functions at the end open a file by its path and share no state with the others.
 */
#include "tests/cli/plate_case.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <memory>

#include "cli/cli_error.h"
#include "cli/jobs/render_job.h"
#include "cli/options/effect_settings.h"
#include "cli/options/variant.h"
#include "cli/plates/plate_geometry.h"
#include "cli/plates/plate_writer.h"
#include "cli/session/effect_session.h"

namespace vozezuva::cli::test {
namespace {

cli::ImageHeader plateHeader(const PlateCase &plate, int channels, OIIO::TypeDesc type) {
    cli::ImageHeader desc(kPlateWidth, kPlateHeight, channels, type);
    // The stored pixels cover columns 5 to 16 and rows 3 to 10, while the full window stays the
    // whole plate, so code that confuses the two shows up as an offset or a wrong size.
    if (plate.dataWindow) {
        desc.x = 5;
        desc.y = 3;
        desc.width = 12;
        desc.height = 8;
        desc.full_x = 0;
        desc.full_y = 0;
        desc.full_width = kPlateWidth;
        desc.full_height = kPlateHeight;
    }
    return desc;
}

}  // namespace

void writePlate(const std::string &path, const PlateCase &plate) {
    const int colour = plate.grey ? 1 : 3;
    const int channels = colour + (plate.alpha ? 1 : 0) + (plate.extraChannel ? 1 : 0);
    cli::ImageHeader desc = plateHeader(plate, channels, plate.type);
    const std::string prefix = plate.layer ? "diffuse." : "";
    // The header's constructor has already filled in default names; without clearing them the
    // names below would be appended after those.
    desc.channelnames.clear();
    if (plate.grey) {
        desc.channelnames.push_back("Y");
    } else {
        for (const char *name : {"R", "G", "B"}) desc.channelnames.push_back(prefix + name);
    }
    if (plate.alpha) {
        // Alpha follows the colour channels directly: index 3 after R, G, B and index 1 after Y.
        desc.alpha_channel = colour;
        desc.channelnames.push_back(prefix + "A");
    }
    if (plate.extraChannel) {
        desc.z_channel = channels - 1;
        desc.channelnames.push_back("Z");
    }
    // OpenImageIO takes colour as already multiplied by alpha unless this attribute says
    // otherwise.
    if (plate.alpha && !plate.associated) desc.attribute("oiio:UnassociatedAlpha", 1);

    const bool floating = plate.type == OIIO::TypeDesc::HALF || plate.type == OIIO::TypeDesc::FLOAT;
    std::vector<float> pixels(static_cast<std::size_t>(desc.width) * desc.height * channels);
    for (int y = 0; y < desc.height; ++y) {
        for (int x = 0; x < desc.width; ++x) {
            float *pixel = &pixels[(static_cast<std::size_t>(y) * desc.width + x) * channels];
            // Alpha steps through 0, 0.25, 0.5, 0.75 and 1, shifted by three per row; pixel (1, 1)
            // gets 4 / 4 = 1, so its highlight below keeps its full 4.0 even when associated.
            const float alpha = plate.alpha ? static_cast<float>((x + 3 * y) % 5) / 4.0f : 1.0f;
            for (int c = 0; c < colour; ++c) {
                // The remainder is at most 96, so values stay within 0 to 1; at x 1, y 0 the first
                // two channels get 37 / 96 and 90 / 96.
                float value = static_cast<float>((x * 37 + y * 11 + c * 53) % 97) / 96.0f;
                if (floating && y == 1 && x == 1) value = 4.0f;
                if (floating && y == 1 && x == 2) value = -0.1f;
                pixel[c] = plate.associated ? value * alpha : value;
            }
            if (plate.alpha) pixel[colour] = alpha;
            // Stored as is, never multiplied by alpha, and at 10 or more, out of the range of the
            // colour values.
            if (plate.extraChannel) pixel[channels - 1] = 10.0f + static_cast<float>(x) * 0.37f + static_cast<float>(y);
        }
    }

    auto output = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(output) << path;
    std::vector<cli::ImageHeader> headers = {desc};
    cli::ImageHeader second = plateHeader(plate, 3, OIIO::TypeDesc::HALF);
    second.channelnames = {"N.X", "N.Y", "N.Z"};
    second.attribute("name", "normals");
    if (plate.secondPart) {
        headers[0].attribute("name", "beauty");
        headers.push_back(second);
    }
    // A file of several parts needs all its headers when it is opened; the second part's pixels
    // can only follow once the first part's are written.
    ASSERT_TRUE(headers.size() == 1 ? output->open(path, desc)
                                  : output->open(path, static_cast<int>(headers.size()), headers.data()))
        << output->geterror();
    ASSERT_TRUE(output->write_image(OIIO::TypeFloat, pixels.data())) << output->geterror();
    if (plate.secondPart) {
        std::vector<float> normals(static_cast<std::size_t>(second.width) * second.height * 3);
        // Values run from -0.5 to 1.0 in quarters, which a half holds exactly, so a round trip can
        // be compared without tolerance.
        for (std::size_t i = 0; i < normals.size(); ++i) normals[i] = static_cast<float>(i % 7) * 0.25f - 0.5f;
        ASSERT_TRUE(output->open(path, second, OIIO::ImageOutput::AppendSubimage)) << output->geterror();
        ASSERT_TRUE(output->write_image(OIIO::TypeFloat, normals.data())) << output->geterror();
    }
    ASSERT_TRUE(output->close()) << output->geterror();
}

PlateRendered renderPlate(const std::string &input, const std::string &output,
                          const Strengths &strengths, plates::ResultDepth depth,
                          const plates::OutputSettings &settings,
                          const plates::PlateReading &reading) {
    EffectSession session(VOZEZUVA_MODULE_PATH, parseVariant("--variant", "float"));
    // An option name that matches no slider sets nothing.
    for (const auto &[option, value] : strengths) {
        for (const SliderOption &slider : kSliderOptions) {
            if (option == slider.option) session.effect().params().setConstant(slider.id, value);
        }
    }
    plates::Plate plate = plates::readPlate(input, reading);
    plates::ModuleFrame frame = plates::moduleFrame(plate);
    const plates::PlateGeometry geometry = plates::plateGeometry(plate);
    RenderSetup setup;
    setup.layerWidth = geometry.layerWidth;
    setup.layerHeight = geometry.layerHeight;
    setup.originX = geometry.originX;
    setup.originY = geometry.originY;
    // Sized to the plate's stored pixels, which may be fewer than the layer's; the request carries
    // the layer size and origin separately.
    standin::Image result(frame.image.width, frame.image.height);
    const standin::CommandResult rendered =
        session.effect().render(requestFor(setup, 0, frame.image.width, frame.image.height),
                                frame.image, result);
    // ASSERT_EQ returns without a value and so cannot be used here; after a failed render the
    // remaining steps still run.
    EXPECT_EQ(rendered.code, 0) << rendered.message;
    // Needs the frame as it was before the render: colour channels whose bytes the module left
    // alone keep the plate's own bits.
    plates::addModuleResult(plate, frame, result, depth);
    PlateRendered done;
    done.warnings = plates::writePlateFile(output, output, plate, settings);
    return done;
}

cli::ImageHeader headerOf(const std::string &path, int part) {
    auto input = OIIO::ImageInput::open(path);
    EXPECT_TRUE(input) << OIIO::geterror();
    if (!input) return {};
    EXPECT_TRUE(input->seek_subimage(part, 0));
    return headerOf(*input);
}

// Seeks part after part until one is refused; a file that does not open counts as 0.
int partsOf(const std::string &path) {
    auto input = OIIO::ImageInput::open(path);
    int parts = 0;
    while (input && input->seek_subimage(parts, 0)) ++parts;
    return parts;
}

OIIO::ImageBuf readFloat(const std::string &path, int part) {
    cli::ImageHeader config;
    // Asks the reader to leave straight colour as stored instead of multiplying it by alpha.
    config.attribute("oiio:UnassociatedAlpha", 1);
    OIIO::ImageBuf image(path, part, 0, nullptr, &config);
    EXPECT_TRUE(image.read(part, 0, true, OIIO::TypeFloat)) << image.geterror();
    return image;
}

}  // namespace vozezuva::cli::test
