// Parameter values as the host keeps them in a project: one track per declared
// parameter, holding either one constant or a list of keyframes.
//
// A track is evaluated on the time axis in the units the commands use. Between
// two keys the value is linear in time; before the first key and after the last
// it is held. Popups and fixed sliders store integers (the 1-based choice, the raw
// 16.16 value), so their interpolated value is rounded to nearest with ties away
// from zero and saturated to the int32 range; floating sliders keep the double.
#include "standin/param_store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vozezuva::standin {

namespace {

// Integer-valued parameters: everything except the floating slider.
bool storesInteger(const ParamRecord &record) { return record.type != PARAM_TYPE_FLOAT_SLIDER; }

// Round to nearest, ties away from zero, saturated to int32; NaN becomes 0 so an
// integer parameter always has a defined value.
double roundToStoredInteger(double value) {
    if (std::isnan(value)) return 0.0;
    const double rounded = std::round(value);
    if (rounded >= 2147483647.0) return 2147483647.0;
    if (rounded <= -2147483648.0) return -2147483648.0;
    return rounded;
}

// The value the declared record itself carries: the default, since the plug-in
// sets value and default alike.
double declaredValue(const ParamRecord &record) {
    switch (record.type) {
        case PARAM_TYPE_POPUP: return record.u.popup.value;
        case PARAM_TYPE_FIXED_SLIDER: return record.u.fixedSlider.value;
        case PARAM_TYPE_FLOAT_SLIDER: return record.u.floatSlider.value;
        default: return 0.0;
    }
}

double interpolate(const std::vector<Keyframe> &keys, int32_t time) {
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // First key strictly after `time`; the one before it is at or before `time`.
    const auto after = std::upper_bound(keys.begin(), keys.end(), time,
                                        [](int32_t t, const Keyframe &k) { return t < k.time; });
    const Keyframe &b = *after;
    const Keyframe &a = *(after - 1);
    // Times as 64-bit differences: keys may span the whole int32 range.
    const double span = static_cast<double>(static_cast<int64_t>(b.time) - a.time);
    const double offset = static_cast<double>(static_cast<int64_t>(time) - a.time);
    return a.value + (b.value - a.value) * (offset / span);
}

}  // namespace

void ParamStore::declare(const ParamRecord &record) {
    auto found = tracks_.find(record.id);
    if (found == tracks_.end()) order_.push_back(record.id);
    Track &track = tracks_[record.id];
    track.record = record;
    track.keys = {Keyframe{0, declaredValue(record)}};
    track.animated = false;
}

void ParamStore::clear() {
    tracks_.clear();
    order_.clear();
}

bool ParamStore::has(int32_t id) const { return tracks_.count(id) != 0; }

const ParamStore::Track &ParamStore::track(int32_t id) const {
    auto found = tracks_.find(id);
    if (found == tracks_.end()) {
        throw std::out_of_range("no parameter with id " + std::to_string(id));
    }
    return found->second;
}

ParamStore::Track &ParamStore::track(int32_t id) {
    return const_cast<Track &>(static_cast<const ParamStore &>(*this).track(id));
}

const ParamRecord &ParamStore::declared(int32_t id) const { return track(id).record; }

std::vector<int32_t> ParamStore::ids() const { return order_; }

void ParamStore::setConstant(int32_t id, double storedValue) {
    Track &t = track(id);
    t.keys = {Keyframe{0, storedValue}};
    t.animated = false;
}

void ParamStore::setKeyframes(int32_t id, std::vector<Keyframe> keys) {
    if (keys.empty()) {
        throw std::invalid_argument("parameter " + std::to_string(id) + ": no keyframes given");
    }
    Track &t = track(id);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
    t.keys = std::move(keys);
    t.animated = true;
}

const std::vector<Keyframe> &ParamStore::keyframes(int32_t id) const { return track(id).keys; }

bool ParamStore::isAnimated(int32_t id) const { return track(id).animated; }

double ParamStore::valueAt(int32_t id, int32_t time) const {
    const Track &t = track(id);
    const double value = interpolate(t.keys, time);
    return storesInteger(t.record) ? roundToStoredInteger(value) : value;
}

ParamRecord ParamStore::recordAt(int32_t id, int32_t time) const {
    const Track &t = track(id);
    ParamRecord record = t.record;
    const double value = valueAt(id, time);
    switch (record.type) {
        case PARAM_TYPE_POPUP: record.u.popup.value = static_cast<int32_t>(value); break;
        case PARAM_TYPE_FIXED_SLIDER: record.u.fixedSlider.value = static_cast<int32_t>(value); break;
        case PARAM_TYPE_FLOAT_SLIDER: record.u.floatSlider.value = value; break;
        default: break;  // a type without a value part we know: as declared
    }
    return record;
}

}  // namespace vozezuva::standin
