// Outputs appear whole or not at all. Every file is written under a temporary
// name in its target folder (so the rename never crosses file systems) and
// renamed over the target when complete; a failed write removes its temporary
// file, and so does an interrupt (installInterruptCleanup). An input file is
// never the target of a write.
#pragma once

#include <functional>
#include <string>

#include "standin/image.h"

namespace vozezuva::cli {

// Throws UsageError when the folder that would hold `path` does not exist.
void requireOutputFolder(const std::string &path);

// Throws UsageError when `output` names the same file as `input` (by any
// spelling of the path, links included).
void refuseOverwritingInput(const std::string &input, const std::string &output);

// Writes through a temporary file: `write` receives the temporary path and must
// throw on failure. Throws what `write` throws, or RuntimeFailure when the
// rename fails; the temporary file is gone either way.
void writeAtomically(const std::string &path, const std::function<void(const std::string &)> &write);

void writeImageAtomically(const std::string &path, const standin::Image &image);
void writeTextAtomically(const std::string &path, const std::string &text);

// From here on SIGINT, SIGTERM and SIGHUP remove the temporary files being
// written and end the process with status 128 + the signal. Call once, before
// starting threads (it blocks the signals in the calling thread, which every
// later thread inherits, and waits for them on a thread of its own).
void installInterruptCleanup();

}  // namespace vozezuva::cli
