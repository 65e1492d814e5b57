// Turning what an image library reports into the command's one-line errors.
// OpenImageIO reports through its error API (sometimes over several lines), and
// it and the libraries under it may throw; none of that reaches the user raw.
#pragma once

#include <functional>
#include <string>

namespace vozezuva::cli {

// The text on one line: line breaks become "; ", repeated lines are kept once,
// and trailing blanks go. Empty text gives "unknown error".
std::string oneLine(const std::string &text);

// Runs `call`; an exception from the library (or an allocation failure) becomes
// UsageError "<path>: <what was being done>: <reason>". The command's own
// errors pass through unchanged.
void containLibraryErrors(const std::string &path, const std::string &doing,
                          const std::function<void()> &call);

}  // namespace vozezuva::cli
