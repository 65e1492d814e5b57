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
                                   const standin::Image &plate, standin::Image &output) {
    standin::Image input = plate;
    output = standin::Image(plate.width, plate.height);
    return standin::renderInBands(effect, request, input, output, frameBands());
}

}  // namespace vozezuva::cli::preview
