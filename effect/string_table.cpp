#include "effect/string_table.h"

#include <array>
#include <cstring>

#include "effect/global_data.h"

namespace vozezuva::effect {
namespace {

// "key=default display text", in entry order; the host splits them at the "=".
// The markers #{cr} and #{lf} are the host's line breaks and pass through as they are.
constexpr std::array<const char *, kTextCount> kEntries = {
    "$$$/LM/Vozezuva/LStr/0000=Vozezuva, v%ld.%ld#{cr}#{cr}"
    "Copyright 2026 The Vozezuva authors. All rights reserved."
    "#{cr}#{cr}Introduce noise to the HLS channels of the layer.#{lf}",
    "$$$/LM/Vozezuva/LStr/0001=Noise",
    "$$$/LM/Vozezuva/LStr/0002=Uniform|Squared|Grain",
    "$$$/LM/Vozezuva/LStr/0003=Hue",
    "$$$/LM/Vozezuva/LStr/0004=Lightness",
    "$$$/LM/Vozezuva/LStr/0005=Saturation",
    "$$$/LM/Vozezuva/LStr/0006=Grain Size",
    "$$$/LM/Vozezuva/LStr/0007=Noise Animation Speed",
    "$$$/LM/Vozezuva/LStr/0008=Failed to acquire suite.",
    "$$$/LM/Vozezuva/LStr/0009=Failed to release suite.",
};

constexpr uint64_t kHostWordUnset = ~uint64_t{0};

// Ten entries and the terminator, whose three host words are -1, -1, 0.
StringTableSlot gSlots[kTextCount + 1] = {
    {kEntries[0], {0, 0, 0}}, {kEntries[1], {0, 0, 0}}, {kEntries[2], {0, 0, 0}},
    {kEntries[3], {0, 0, 0}}, {kEntries[4], {0, 0, 0}}, {kEntries[5], {0, 0, 0}},
    {kEntries[6], {0, 0, 0}}, {kEntries[7], {0, 0, 0}}, {kEntries[8], {0, 0, 0}},
    {kEntries[9], {0, 0, 0}}, {nullptr, {kHostWordUnset, kHostWordUnset, 0}},
};

StringTableDescriptor gDescriptor = {"VARE_Vozezuva", kTextCount + 1, gSlots, 0};

// True when `format` holds exactly `wanted` "%ld" conversions and no other
// conversion ("%%" is a literal percent sign).
bool holdsOnlyLongConversions(const char *format, int wanted) {
    int found = 0;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 'l' && p[2] == 'd') {
            ++found;
            p += 2;
        } else {
            return false;
        }
    }
    return found == wanted;
}

}  // namespace

StringTableDescriptor *stringTableDescriptor() { return &gDescriptor; }

const char *builtInText(Text text) {
    const char *entry = kEntries[static_cast<std::size_t>(text)];
    return std::strchr(entry, '=') + 1;
}

const char *hostText(const HostInput &in, Text text) {
    void *table = stringTableOf(in);
    if (table == nullptr || in.lookupString == nullptr) return nullptr;
    return in.lookupString(table, static_cast<int32_t>(text), 0, 0);
}

const char *lookupText(const HostInput &in, Text text) {
    const char *found = hostText(in, text);
    return found != nullptr ? found : builtInText(text);
}

const char *aboutFormat(const HostInput &in) {
    const char *text = lookupText(in, Text::About);
    return holdsOnlyLongConversions(text, 2) ? text : builtInText(Text::About);
}

}  // namespace vozezuva::effect
