/*
 * Replaces each image a plate holds with a smaller one whose pixels are the means of factor x
 * factor boxes. downsamplePart works out the smaller header first, allocates the target from it,
 * then picks the reduce instantiation for the stored pixel type. reduce takes its loop bounds from
 * the two headers, so the rounding of the sizes there decides how many boxes are read and written.
 */
#include "cli/plates/plate_downsample.h"
#include "cli/io/image_header.h"

#include <OpenImageIO/half.h>
#include <OpenImageIO/imagebufalgo_util.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "cli/cli_error.h"

namespace vozezuva::cli::plates {
namespace {

// Integer division truncates toward zero, so a negative value with a remainder needs one less: -5
// / 4 gives -1 and becomes -2, while -8 / 4 stays -2. The divisor must be positive.
int32_t floorDivide(int32_t value, int32_t divisor) {
    const int32_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// For values of 0 or more. A width of 10 at factor 4 gives (10 + 3) / 4 = 3 boxes, starting at 0,
// 4 and 8.
int32_t ceilDivide(int32_t value, int32_t divisor) { return (value + divisor - 1) / divisor; }

// T must be the type both buffers store, since their memory is cast to it without conversion. Rows
// are taken as packed, with a pixel's channels side by side.
template <typename T>
void reduce(const OIIO::ImageBuf &source, OIIO::ImageBuf &target, int32_t factor, int threads) {
    const cli::ImageHeader &from = headerOf(source);
    const cli::ImageHeader &to = headerOf(target);
    const int channels = from.nchannels;
    const auto *pixels = static_cast<const T *>(source.localpixels());
    auto *reduced = static_cast<T *>(target.localpixels());
    // A 64-bit sum has room for 2^32 pixels of the largest 32-bit value.
    constexpr bool integral = std::is_integral_v<T>;
    using Sum = std::conditional_t<integral, uint64_t, double>;
    // Only the part's rows are used and x runs over the full width, so the work must be split by
    // rows for threads to write separate pixels.
    OIIO::ImageBufAlgo::parallel_image(
        OIIO::ROI(0, to.width, 0, to.height), OIIO::paropt(threads), [&](OIIO::ROI part) {
            std::vector<Sum> sum(channels);
            for (int y = part.ybegin; y < part.yend; ++y) {
                const int y0 = y * factor;
                const int y1 = std::min(y0 + factor, from.height);
                for (int x = 0; x < to.width; ++x) {
                    const int x0 = x * factor;
                    const int x1 = std::min(x0 + factor, from.width);
                    std::fill(sum.begin(), sum.end(), Sum(0));
                    for (int sy = y0; sy < y1; ++sy) {
                        const T *pixel = pixels + (static_cast<std::size_t>(sy) * from.width + x0) * channels;
                        for (int sx = x0; sx < x1; ++sx, pixel += channels) {
                            for (int c = 0; c < channels; ++c) sum[c] += static_cast<Sum>(pixel[c]);
                        }
                    }
                    // At least 1, because no box starts past the edge: at width 10 and factor 4
                    // the last one covers columns 8 and 9.
                    const auto count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
                    T *out = reduced + (static_cast<std::size_t>(y) * to.width + x) * channels;
                    for (int c = 0; c < channels; ++c) {
                        if constexpr (integral) {
                            out[c] = static_cast<T>((sum[c] + count / 2) / count);
                        } else {
                            out[c] = static_cast<T>(static_cast<float>(sum[c] / static_cast<double>(count)));
                        }
                    }
                }
            }
        });
}

OIIO::ImageBuf downsamplePart(const OIIO::ImageBuf &source, int32_t factor, int threads) {
    cli::ImageHeader desc = headerOf(source);
    desc.x = floorDivide(desc.x, factor);
    desc.y = floorDivide(desc.y, factor);
    desc.width = ceilDivide(desc.width, factor);
    desc.height = ceilDivide(desc.height, factor);
    desc.full_x = floorDivide(desc.full_x, factor);
    desc.full_y = floorDivide(desc.full_y, factor);
    desc.full_width = ceilDivide(desc.full_width, factor);
    desc.full_height = ceilDivide(desc.full_height, factor);
    // Zero tile sizes describe the result as untiled, whatever layout the source had.
    desc.tile_width = desc.tile_height = desc.tile_depth = 0;
    OIIO::ImageBuf target(desc);
    switch (desc.format.basetype) {
    case OIIO::TypeDesc::UINT8: reduce<uint8_t>(source, target, factor, threads); break;
    case OIIO::TypeDesc::UINT16: reduce<uint16_t>(source, target, factor, threads); break;
    case OIIO::TypeDesc::UINT32: reduce<uint32_t>(source, target, factor, threads); break;
    case OIIO::TypeDesc::HALF: reduce<half>(source, target, factor, threads); break;
    case OIIO::TypeDesc::FLOAT: reduce<float>(source, target, factor, threads); break;
    default:
        throw RuntimeFailure(std::string("plates of ") + desc.format.c_str() +
                             " pixels are not supported");
    }
    return target;
}

}  // namespace

void downsamplePlate(Plate &plate, int32_t factor, int threads) {
    // A factor of 0 or less also ends here, so the divisions above never meet one.
    if (factor <= 1) return;
    plate.image = downsamplePart(plate.image, factor, threads);
    for (OIIO::ImageBuf &part : plate.otherParts) part = downsamplePart(part, factor, threads);
}

}  // namespace vozezuva::cli::plates
