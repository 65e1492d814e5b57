// The two exported command entry points: one-line forwards that add the variant.
#include "effect/dispatcher.h"

#define VOZEZUVA_EXPORT extern "C" __attribute__((visibility("default")))

// "VARE Vozezuva": strength sliders in 16.16 fixed point.
VOZEZUVA_EXPORT HostError FilterMain(EffectCommand command, HostInput *in, HostOutput *out,
                                     ParamRecord **params, PixelWorld *output, void * /*unused*/) {
    return vozezuva::effect::dispatchCommand(command, in, out, params, true, output);
}

// "VARE Vozezuva2": strength sliders as floating-point percentages.
VOZEZUVA_EXPORT HostError main_new(EffectCommand command, HostInput *in, HostOutput *out,
                                   ParamRecord **params, PixelWorld *output, void * /*unused*/) {
    return vozezuva::effect::dispatchCommand(command, in, out, params, false, output);
}

// Both must be callable through the host's entry point type.
[[maybe_unused]] static constexpr EffectEntryPoint kEntryPoints[] = {&FilterMain, &main_new};
