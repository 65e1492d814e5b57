// The rows around a band that the band's render command holds for the host's
// smoothing, and how the smoothing finds them.
//
// A frame rendered in bands (band_render.h) is one render command per band. The
// plug-in asks the host to smooth its grain image inside that command, on the
// band's output view alone, and the blur clamps at the view's top and bottom as
// if they were the frame's edges. So a band's views reach some rows beyond the
// band's own on each side, and the smoothing checks that its support (how far
// one row's result reaches, smoothingSupport in smoothing.h) fits inside them:
// then the band's own rows come out exactly as in a smoothing of the whole frame.
// A view edge that is the frame's own edge needs no halo. The smoothing writes
// the band's own rows only: the halo rows are not kept.
#pragma once

#include <cstdint>
#include <limits>

#include "standin/row_span.h"

namespace vozezuva::standin {

struct BandHalo {
    // A side of the views that is the frame's edge: any support fits.
    static constexpr int32_t kFrameEdge = std::numeric_limits<int32_t>::max();

    int32_t above = 0;  // rows the views hold above the band's own rows, or kFrameEdge
    int32_t below = 0;  // ... and below them
    int32_t needed = 0; // written by the smoothing: the largest support it was asked for

    bool fits(int32_t support) const { return support <= above && support <= below; }

    // The band's own rows in views of `height` rows.
    RowSpan ownRows(int32_t height) const {
        return {above == kFrameEdge ? 0 : above, below == kFrameEdge ? height : height - below};
    }
};

// The halo of the render command running on this thread (a whole frame is one
// band with the frame's edges on both sides), or null outside renders.
BandHalo *currentBandHalo();

// Installs `halo` as this thread's band for its lifetime; restores the previous
// one after.
class ScopedBandHalo {
public:
    explicit ScopedBandHalo(BandHalo &halo);
    ~ScopedBandHalo();
    ScopedBandHalo(const ScopedBandHalo &) = delete;
    ScopedBandHalo &operator=(const ScopedBandHalo &) = delete;

private:
    BandHalo *previous_;
};

}  // namespace vozezuva::standin
