// Both variants of the built module, loaded through the stand-in host and set
// up once per fuzzing process: loading and set-up are the same on every run and
// would only slow each one down. The records they declared are what the
// command checks values against.
#pragma once

#include <memory>
#include <string_view>

#include "cli/options/variant.h"
#include "cli/session/effect_session.h"

namespace vozezuva::fuzz {

inline cli::EffectSession &effectSession(const cli::Variant &variant) {
    static std::unique_ptr<cli::EffectSession> sessions[cli::kVariants.size()];
    std::size_t index = 0;
    while (cli::kVariants[index].name != std::string_view(variant.name)) ++index;
    if (!sessions[index]) {
        sessions[index] = std::make_unique<cli::EffectSession>(VOZEZUVA_MODULE_PATH, variant);
    }
    return *sessions[index];
}

}  // namespace vozezuva::fuzz
