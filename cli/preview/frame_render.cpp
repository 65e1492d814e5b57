#include "cli/preview/frame_render.h"

#include <algorithm>
#include <thread>

#include "standin/band_render.h"

namespace vozezuva::cli::preview {

int frameBands() {
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors, 1U, 64U));
}

standin::CommandResult renderFrame(standin::EffectInstance &effect,
                                   const standin::RenderRequest &request,
                                   const standin::Image &plate, standin::Image &input,
                                   standin::Image &output, const standin::BandFinished &finished) {
    input = plate;  // into input's own memory where it is large enough
    if (output.width == plate.width && output.height == plate.height && output.rowBytes == plate.width * 4) {
        std::fill(output.bytes.begin(), output.bytes.end(), 0);
    } else {
        output = standin::Image(plate.width, plate.height);
    }
    return standin::renderInBands(effect, request, input, output, frameBands(), finished);
}

}  // namespace vozezuva::cli::preview
