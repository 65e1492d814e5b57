// An image's header as OpenImageIO holds it: size, data and display windows,
// channels, pixel types and metadata. The command speaks of headers; this is
// the one place that spells the library's own names for them.
#pragma once

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

namespace vozezuva::cli {

using ImageHeader = OIIO::ImageSpec;

inline const ImageHeader &headerOf(const OIIO::ImageBuf &image) { return image.spec(); }
inline const ImageHeader &headerOf(const OIIO::ImageInput &input) { return input.spec(); }
// Changing it changes the buffer's own header (windows, metadata), not its pixels.
inline ImageHeader &editableHeaderOf(OIIO::ImageBuf &image) { return image.specmod(); }

}  // namespace vozezuva::cli
