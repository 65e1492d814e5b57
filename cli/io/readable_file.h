// A file the command is about to read, checked where its name is taken: it must
// be a file (not a folder) that this process may open.
#pragma once

#include <string>

namespace vozezuva::cli {

// Throws UsageError "<path>: <reason>" naming `what` (the option) and the
// system's reason.
void requireReadableFile(const std::string &what, const std::string &path);

}  // namespace vozezuva::cli
