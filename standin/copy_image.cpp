// copyImage: copies the pixels both images have (the overlapping rows and
// columns), row by row, honouring each image's own rowBytes. Row offsets are
// computed in 64 bits. Images whose rows would overlap in memory are refused.
// Source and destination may be the same image.
#include <algorithm>
#include <cstring>
#include <string>

#include "standin/host_services.h"
#include "standin/host_state.h"
#include "standin/pixel_world_check.h"

namespace vozezuva::standin::services {

HostError copyImage(EffectRef ref, const PixelWorld *source, PixelWorld *destination,
                    const void * /*reserved1*/, const void * /*reserved2*/) {
    HostState &state = ref != nullptr ? stateFor(ref) : currentHostState();
    return guardService(state, "copyImage", [&]() -> HostError {
        if (source == nullptr || destination == nullptr) {
            state.report("copyImage", source == nullptr ? "null source" : "null destination",
                         kHostErrorBadArgument);
            return kHostErrorBadArgument;
        }
        for (const PixelWorld *image : {source, static_cast<const PixelWorld *>(destination)}) {
            if (const char *problem = pixelWorldProblem(*image)) {
                state.report("copyImage",
                             std::string(image == source ? "source: " : "destination: ") + problem,
                             kHostErrorBadImage);
                return kHostErrorBadImage;
            }
        }
        const int32_t rows = std::min(source->height, destination->height);
        const int32_t columns = std::min(source->width, destination->width);
        if (rows <= 0 || columns <= 0 || source->pixels == destination->pixels) return 0;
        const std::size_t rowSize = static_cast<std::size_t>(columns) * 4;
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t *from = source->pixels + static_cast<int64_t>(source->rowBytes) * y;
            uint8_t *to = destination->pixels + static_cast<int64_t>(destination->rowBytes) * y;
            std::memmove(to, from, rowSize);
        }
        return 0;
    });
}

}  // namespace vozezuva::standin::services
