#include "cli/preview/frame_render.h"

#include <algorithm>
#include <thread>

namespace vozezuva::cli::preview {
namespace {

// Stands in for the stand-in host's band renderer until it is available: one
// render command for the whole frame, which gives the same bytes.
standin::CommandResult renderInBands(standin::EffectInstance &effect,
                                     const standin::RenderRequest &request, standin::Image &input,
                                     standin::Image &output, int /*bands*/) {
    return effect.render(request, input, output);
}

}  // namespace

int frameBands() {
    const unsigned processors = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(processors, 1U, 64U));
}

standin::CommandResult renderFrame(standin::EffectInstance &effect,
                                   const standin::RenderRequest &request,
                                   const standin::Image &plate, standin::Image &output) {
    standin::Image input = plate;
    output = standin::Image(plate.width, plate.height);
    return renderInBands(effect, request, input, output, frameBands());
}

}  // namespace vozezuva::cli::preview
