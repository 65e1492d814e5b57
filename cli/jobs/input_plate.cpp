/*
 * Runs the job's reader settings and its plate reading settings over one path, handing the decoded
 * parts on by move.
 */
#include "cli/jobs/input_plate.h"

#include <utility>

#include "cli/io/reader_process.h"

namespace vozezuva::cli {

plates::Plate readInputPlate(const std::string &path, const RenderJob &job) {
    IsolatedImage read = readImagePartsIsolated(path, job.reader);
    return plates::plateFromParts(path, std::move(read.parts), read.formatName, job.plates.reading);
}

}  // namespace vozezuva::cli
