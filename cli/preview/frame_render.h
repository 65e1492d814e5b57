// One preview frame through the plug-in, split into horizontal bands rendered
// at once, each its own render command, so that a single frame uses every
// processor the way `render` uses them for a range. The bytes are those of one
// render command over the whole frame.
#pragma once

#include "standin/band_render.h"
#include "standin/effect_instance.h"
#include "standin/image.h"

namespace vozezuva::cli::preview {

// `plate` is copied into `input` first: the host hands the plug-in a writable
// input, and the plate stays cached for later frames. `output` gets the plate's
// size, cleared as a new image is. Both may be images of an earlier frame: a
// 1920 x 1080 frame's 8 MB images are refilled rather than made new, whose page
// faults cost more than the filling. `finished` hears of each band's rows as
// they are final (band_render.h).
standin::CommandResult renderFrame(standin::EffectInstance &effect,
                                   const standin::RenderRequest &request,
                                   const standin::Image &plate, standin::Image &input,
                                   standin::Image &output, const standin::BandFinished &finished = {});

// The bands a frame is split into: one per processor this process may run on.
int frameBands();

}  // namespace vozezuva::cli::preview
