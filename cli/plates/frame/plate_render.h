// A plate through the module, the way in and the way back run band by band
// around the module's render.
//
// Done one after the other over the whole frame, the way in writes the frame's
// bytes and working values out to memory and the way back reads them in again
// once the module has rendered everything: on a 4K half plate some 500 MB a
// frame, more than all the processors can move in the time the effect takes.
// Here each band's input rows are made just before the band renders
// (standin::BandStarting) and its change is added back as soon as its rows are
// final (standin::BandFinished), so a band's plate rows, bytes and working
// values are still in the caches when they are read again, and the working
// values of only the bands in flight are kept.
//
// A row is made once, by the first band that reads it (a band's halo rows are
// its neighbours' own rows), and a band renders only once every row it reads
// is made; a band's own rows are made before the band renders, so no band ever
// reads a plate row that the way back has already changed. The result is the
// same, bit for bit, as fillModuleFrame, renderInBands and addModuleResult one
// after the other.
#pragma once

#include "cli/plates/frame/module_frame.h"
#include "cli/plates/plate.h"
#include "standin/band_render.h"
#include "standin/effect_instance.h"
#include "standin/image.h"

namespace vozezuva::cli::plates {

// Renders `plate` through `effect` as bands on `split`, `frame` holding the
// module's bytes (its buffers kept where their size is right) and `output` the
// module's result (already sized as the plate), and adds the module's change to
// the plate in `depth`. A plate that holds the module's bytes, and the 8-bit
// result, go the three steps one after the other. Where the render fails the
// plate holds a partial result and is for throwing away.
standin::CommandResult renderPlate(standin::EffectInstance &effect, const standin::RenderRequest &request,
                                   Plate &plate, ModuleFrame &frame, standin::Image &output,
                                   ResultDepth depth, standin::BandSplit split, Loops loops = Loops::Fastest);

// The same on `threads` threads, split as renderInBands splits a frame.
standin::CommandResult renderPlate(standin::EffectInstance &effect, const standin::RenderRequest &request,
                                   Plate &plate, ModuleFrame &frame, standin::Image &output,
                                   ResultDepth depth, int threads);

}  // namespace vozezuva::cli::plates
