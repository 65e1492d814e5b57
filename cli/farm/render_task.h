// A render of one chunk of a frame range, as a farm task runs it: `render
// --frames A-B --chunk K/N` renders only chunk K's frames and, once they are
// all on disk, writes the chunk's manifest beside them.
#pragma once

#include "cli/jobs/render_plan.h"
#include "cli/options/value_syntax.h"

namespace vozezuva::cli {

// The frames of the chunk --chunk names within `range` (the --frames range).
// Throws UsageError unless --frames and an output frame pattern are given, so
// that every task of a job splits the same range and writes a sequence.
FrameRange chunkOfRender(const RenderOptions &options, const FrameRange &range);

// Writes the manifest of the chunk once its frames are rendered: every frame of
// the chunk, those rendered now and those an earlier attempt left. Throws
// RuntimeFailure when an output cannot be read back.
void writeTaskManifest(const RenderOptions &options, RenderPlan &plan);

}  // namespace vozezuva::cli
