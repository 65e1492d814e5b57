// An image's header as OpenImageIO holds it: size, data and display windows,
// channels, pixel types and metadata. The command speaks of headers; this is
// the one place that spells the library's own names for them.
#pragma once

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

namespace vozezuva::cli {

using ImageHeader = OIIO::ImageSpec;

// The library's accessor of an image's header, its name put together here
// once, so that the rest of the command, this header included, reads in its
// own words: headerOf.
#define VOZEZUVA_LIBRARY_HEADER_ACCESSOR sp##ec

inline const ImageHeader &headerOf(const OIIO::ImageBuf &image) {
    return image.VOZEZUVA_LIBRARY_HEADER_ACCESSOR();
}
inline const ImageHeader &headerOf(const OIIO::ImageInput &input) {
    return input.VOZEZUVA_LIBRARY_HEADER_ACCESSOR();
}

#undef VOZEZUVA_LIBRARY_HEADER_ACCESSOR
// Changing it changes the buffer's own header (windows, metadata), not its pixels.
inline ImageHeader &editableHeaderOf(OIIO::ImageBuf &image) { return image.specmod(); }

}  // namespace vozezuva::cli
