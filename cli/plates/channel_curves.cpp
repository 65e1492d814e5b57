#include "cli/plates/channel_curves.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/plates/plate_color.h"

namespace vozezuva::cli::plates {
namespace {

constexpr uint32_t kEntries = 1u << 16;
constexpr float kFractionScale = 1.0f / 65536.0f;

float floatOfBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t bitsOfFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

ChannelCurves::ChannelCurves(OIIO::ColorProcessorHandle processor)
    : processor_(std::move(processor)) {
    if (!processor_ || processor_->hasChannelCrosstalk()) return;
    // Every sample value in all three channels at once, through the processor.
    std::vector<float> samples(static_cast<std::size_t>(kEntries) * 4);
    for (uint32_t i = 0; i < kEntries; ++i) {
        const float value = floatOfBits(i << 16);
        for (int c = 0; c < 3; ++c) samples[i * 4 + c] = value;
        samples[i * 4 + 3] = 1.0f;
    }
    processor_->apply(samples.data(), static_cast<int>(kEntries), 1, 4, sizeof(float),
                      4 * sizeof(float), static_cast<OIIO::stride_t>(kEntries) * 4 * sizeof(float));
    for (int c = 0; c < 3; ++c) {
        tables_[c].resize(kEntries + 1);
        for (uint32_t i = 0; i < kEntries; ++i) tables_[c][i] = samples[i * 4 + c];
        tables_[c][kEntries] = tables_[c][kEntries - 1];
    }
    tabled_ = true;
    shared_ = tables_[1] == tables_[0] && tables_[2] == tables_[0];
    if (shared_) {
        tables_[1].clear();
        tables_[2].clear();
    }
}

void ChannelCurves::apply(float *rgba, int count) const {
    if (!processor_) return;
    if (!tabled_) {
        processor_->apply(rgba, count, 1, 4, sizeof(float), 4 * sizeof(float),
                          static_cast<OIIO::stride_t>(count) * 4 * sizeof(float));
        return;
    }
    const auto lookUp = [](const float *table, float &value) {
        const uint32_t bits = bitsOfFloat(value);
        const uint32_t index = bits >> 16;
        const float fraction = static_cast<float>(bits & 0xFFFFu) * kFractionScale;
        const float low = table[index];
        value = low + (table[index + 1] - low) * fraction;
    };
    if (shared_) {
        const float *table = tables_[0].data();
        for (int i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) lookUp(table, rgba[i * 4 + c]);
        }
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const float *table = tables_[c].data();
        for (int i = 0; i < count; ++i) lookUp(table, rgba[i * 4 + c]);
    }
}

const ChannelCurves &curvesBetween(const std::string &from, const std::string &to) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::unique_ptr<ChannelCurves>> made;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<ChannelCurves> &curves = made[{from, to}];
    if (!curves) curves = std::make_unique<ChannelCurves>(colorProcessor(from, to));
    return *curves;
}

}  // namespace vozezuva::cli::plates
