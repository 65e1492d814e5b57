// An input file of a render as a plate: every part read in a worker process
// (reader_process.h: time limit, memory limit, library crashes and prints
// contained), then made a plate the way the job's plate settings say.
#pragma once

#include <string>

#include "cli/jobs/render_job.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli {

// Throws UsageError "<path>: <reason>".
plates::Plate readInputPlate(const std::string &path, const RenderJob &job);

}  // namespace vozezuva::cli
