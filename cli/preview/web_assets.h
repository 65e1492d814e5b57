// The page's files (HTML, style sheet, scripts), compiled into the command from
// cli/preview/web/ at build time, so the preview needs no files beside the
// binary and no request can name a file on disk: a name either is one of these
// or is not found.
#pragma once

#include <string_view>

namespace vozezuva::cli::preview {

struct WebAsset {
    std::string_view name;         // relative to web/: "index.html", "js/viewer.js"
    std::string_view contentType;  // "text/html; charset=utf-8"
    std::string_view bytes;
};

// The asset of that exact name, or null.
const WebAsset *findWebAsset(std::string_view name);

}  // namespace vozezuva::cli::preview
