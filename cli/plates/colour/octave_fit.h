// Fitting an OctaveCurve (octave_curve.h) to one channel of a colour transform.
#pragma once

#include <functional>
#include <vector>

#include "cli/plates/colour/octave_curve.h"

namespace vozezuva::cli::plates {

// Replaces each value by the transform of it (one channel of the processor).
using ChannelSampler = std::function<void(std::vector<float> &values)>;

// The toe and octave polynomials of the transform `sample` computes, whose
// sampled table (tableLookUp) is `table`: the toe where the transform is a line
// through 0 (checked at every table entry it covers), and each octave's
// polynomial only where, over 4096 values of the octave, its largest relative
// distance from the transform is no more than the table's. The result may cover
// nothing (every value then goes to the table).
OctaveCurve fitOctaveCurve(const ChannelSampler &sample, const float *table);

}  // namespace vozezuva::cli::plates
