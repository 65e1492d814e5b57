// The built plug-in module, loaded once per test binary through the stand-in
// host exactly as the host loads it.
#pragma once

#include <string>

#include "standin/effect_instance.h"
#include "standin/plugin_module.h"

namespace vozezuva::testing {

inline const char *kFloatVariant = "VARE Vozezuva2";  // main_new
inline const char *kFixedVariant = "VARE Vozezuva";   // FilterMain

inline standin::PluginModule &loadedModule() {
    static standin::PluginModule module(VOZEZUVA_MODULE_PATH);
    return module;
}

}  // namespace vozezuva::testing
