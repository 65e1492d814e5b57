/*
 * Turns the typed option texts into one PlateSettings, stopping at the first value it rejects. An
 * option that was not given leaves its default in place. The result depth also sets the default
 * pixel type, so the order of those steps matters.
 */
#include "cli/plates/plate_options.h"

#include <OpenImageIO/typedesc.h>

#include "cli/cli_error.h"
#include "cli/plates/colour/plate_color.h"

namespace vozezuva::cli::plates {

PlateSettings parsePlateSettings(const PlateOptionTexts &texts) {
    PlateSettings settings;
    if (texts.colorspace) {
        settings.reading.colorSpace =
            knownColorSpace(*texts.colorspace, "--colorspace " + *texts.colorspace);
    }
    if (texts.alpha) {
        const std::string &alpha = *texts.alpha;
        // Both spellings are compared exactly, so Straight with a capital is refused.
        if (alpha == "premultiplied" || alpha == "associated") {
            settings.reading.alpha = AlphaMeaning::Associated;
        } else if (alpha == "straight" || alpha == "unassociated") {
            settings.reading.alpha = AlphaMeaning::Unassociated;
        } else {
            throw UsageError("--alpha " + alpha +
                             ": allowed premultiplied (associated) or straight (unassociated)");
        }
    }
    if (texts.bpc) {
        // The text plate passes both tests and changes nothing, since depth starts as Plate.
        if (*texts.bpc == "8") {
            settings.depth = ResultDepth::EightBit;
        } else if (*texts.bpc != "plate") {
            throw UsageError("--bpc " + *texts.bpc +
                             ": allowed 8 (the module's 8-bit result, as a host's 8-bpc project "
                             "renders) or plate (the plate's own depth, the default)");
        }
    }
    // Parsed before the depth is applied, so that with --bpc 8 the assignment below has the last
    // word on defaultPixelType.
    if (texts.dataFormat) parsePixelType("-d", *texts.dataFormat, settings.output);
    // The 8-bit result is 8-bit wherever the format holds it.
    if (settings.depth == ResultDepth::EightBit) settings.output.defaultPixelType = OIIO::TypeDesc::UINT8;
    if (texts.compression) {
        settings.output.compression = parseCompression("--compression", *texts.compression);
    }
    if (texts.quality) settings.output.quality = parseQuality("--quality", *texts.quality);
    if (texts.pngFilter) settings.output.pngFilter = parsePngFilter("--png-filter", *texts.pngFilter);
    return settings;
}

}  // namespace vozezuva::cli::plates
