// The render options that say how plates are read and written: what the
// input's values mean where the file's own word is not taken (--colorspace,
// --alpha), what the output holds (--bpc), and how it is encoded (-d,
// --compression, --quality, --png-filter).
#pragma once

#include <optional>
#include <string>

#include "cli/plates/frame/module_frame.h"
#include "cli/plates/output_settings.h"
#include "cli/plates/plate.h"

namespace vozezuva::cli::plates {

// The options as typed; an option not given is empty.
struct PlateOptionTexts {
    std::optional<std::string> colorspace;
    std::optional<std::string> alpha;
    std::optional<std::string> bpc;
    std::optional<std::string> dataFormat;
    std::optional<std::string> compression;
    std::optional<std::string> quality;
    std::optional<std::string> pngFilter;
};

struct PlateSettings {
    PlateReading reading;
    ResultDepth depth = ResultDepth::Plate;
    OutputSettings output;
};

// Throws UsageError naming the option, the value and what is allowed.
PlateSettings parsePlateSettings(const PlateOptionTexts &texts);

}  // namespace vozezuva::cli::plates
