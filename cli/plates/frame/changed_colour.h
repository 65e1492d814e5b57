// The way back's new colour for a piece of a row (pixel_planes.h): where the
// module changed a colour byte, the kept working value plus the change, (after
// - before) / 255, converted to the plate's space and premultiplied again,
// flagged to be written; where associated alpha is 0 there is no colour to
// change, and no flag.
//
// Where the colour transform treats each channel on its own, the quadratic of
// each result byte (result_curve.h) converts most values in the same pass that
// adds the change; the values it does not serve go through the general curve
// (channel_curves.h) after it. Other transforms add the change, run the
// processor and premultiply, one step after the other. The plain and the
// eight-lane loops give the same bits either way.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/plates/colour/channel_curves.h"
#include "cli/plates/frame/pixel_planes.h"
#include "cli/plates/plate.h"
#include "cli/plates/frame/plate_lanes.h"
#include "cli/plates/colour/result_curve.h"

namespace vozezuva::cli::plates {

struct Uncovered;

class ChangedColour {
public:
    // For the way back of `plate` (which must outlive it) from the working
    // encoding; one per thread, as it keeps a piece's leftovers.
    explicit ChangedColour(const Plate &plate);
    ~ChangedColour();
    ChangedColour(const ChangedColour &) = delete;
    ChangedColour &operator=(const ChangedColour &) = delete;

    // `count` pixels of a piece: `working` their kept working values, one array
    // per channel, `before` and `after` the module's bytes before and after the
    // render, `planes.alpha` their alpha where it is associated. Writes the new
    // colour into `planes.colour` and flags in `changed` where it is to be
    // written.
    void piece(const float *const (&working)[3], const uint8_t *before, const uint8_t *after, int count,
               PixelPlanes &planes, int32_t (&changed)[3][kPieceWidth], Loops loops);

    // The transform's quadratics (null where it has none) and its general
    // curve, for the register pass over half rows (result_lanes.h).
    const ResultCurves *quadratics() const { return quadratics_; }
    const ChannelCurves &curves() const { return fromWorking_; }

private:
    const Plate &plate_;
    const ChannelCurves &fromWorking_;
    const ResultCurves *quadratics_;  // null where the transform mixes channels or is none
    std::unique_ptr<Uncovered> rest_;
};

}  // namespace vozezuva::cli::plates
