// --open: shows the page in the desktop's browser where there is one.
#pragma once

#include <string>

namespace vozezuva::cli::preview {

// Starts xdg-open with the URL, without a shell, and does not wait for it.
// Returns false (and starts nothing) when there is no desktop session or no
// xdg-open.
bool openInBrowser(const std::string &url);

}  // namespace vozezuva::cli::preview
