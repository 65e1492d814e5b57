// The parameter values of one effect instance, as the host stores them in a
// project: the 1-based choice for popups, the raw 16.16 integer for fixed
// sliders, doubles for floating sliders. Any parameter may be keyframed: values are linear between keys on the
// time axis, held before the first key and after the last, and rounded to
// nearest into the stored representation.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::standin {

// One key: a time in the host's time units and a value in the stored
// representation (the raw 16.16 integer for fixed sliders and popups, the double
// itself for floating sliders).
struct Keyframe {
    int32_t time = 0;
    double value = 0.0;
};

class ParamStore {
public:
    // Records the declared parameter (its value, which the plug-in sets to the
    // default, becomes the constant value). Declaring an id again replaces it.
    void declare(const ParamRecord &record);
    void clear();

    bool has(int32_t id) const;
    const ParamRecord &declared(int32_t id) const;  // throws std::out_of_range
    std::vector<int32_t> ids() const;                // declaration order

    // A constant value in the stored representation.
    void setConstant(int32_t id, double storedValue);  // throws std::out_of_range
    // Keyframes sorted by time (sorted here if they are not); at least one, else
    // std::invalid_argument. Keys at equal times keep their order.
    void setKeyframes(int32_t id, std::vector<Keyframe> keys);
    const std::vector<Keyframe> &keyframes(int32_t id) const;
    bool isAnimated(int32_t id) const;

    // The stored value at `time`: linear between keys, held outside them; for a
    // popup or fixed slider rounded to nearest (ties away from zero) and
    // saturated to int32.
    double valueAt(int32_t id, int32_t time) const;
    // The declared record with its value part set to valueAt(id, time).
    ParamRecord recordAt(int32_t id, int32_t time) const;

private:
    struct Track {
        ParamRecord record{};
        std::vector<Keyframe> keys;  // one key at time 0 when constant
        bool animated = false;
    };
    const Track &track(int32_t id) const;  // throws std::out_of_range
    Track &track(int32_t id);

    std::map<int32_t, Track> tracks_;
    std::vector<int32_t> order_;
};

}  // namespace vozezuva::standin
