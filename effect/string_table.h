// The effect's ten localizable texts. The host loads them from the descriptor at
// global set-up and may translate them; every text is then fetched through the
// table reference kept in the global data. When no table is at hand (a command
// that arrives without global data, or a host that yields no text) the built-in
// default text of the entry is used instead; only the two suite messages fall
// back on texts of the suite routines (effect/host_suite.cpp).
#pragma once

#include <cstdint>

#include "host/effect_host.h"

namespace vozezuva::effect {

enum class Text : int32_t {
    About = 0,           // a format with exactly two "%ld": major and minor version
    NoiseName = 1,
    NoiseChoices = 2,    // "|"-separated popup choices
    HueName = 3,
    LightnessName = 4,
    SaturationName = 5,
    GrainSizeName = 6,
    SpeedName = 7,
    AcquireSuiteFailed = 8,
    ReleaseSuiteFailed = 9,
};

inline constexpr int kTextCount = 10;

// The descriptor handed to loadStringTable. It lives in writable storage for the
// life of the module because the slots' three trailing words belong to the host.
StringTableDescriptor *stringTableDescriptor();

// The entry's default display text (the part after "=").
const char *builtInText(Text text);

// The display text of an entry as the host's table gives it: null when the
// global data holds no table or the host yields no text for the entry.
const char *hostText(const HostInput &in, Text text);

// The display text of an entry: hostText, else the built-in text. Never null.
const char *lookupText(const HostInput &in, Text text);

// The about text as a format that is safe to hand to formatText with two 32-bit
// arguments: the host's text when it holds exactly two "%ld" conversions and no
// other (a translation could carry any), else the built-in one.
const char *aboutFormat(const HostInput &in);

}  // namespace vozezuva::effect
