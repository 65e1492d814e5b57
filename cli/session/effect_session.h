// One effect variant made ready for use: the module loaded through the
// stand-in host, the instance created for the variant's registration, global
// set-up and parameter set-up sent, and the plug-in's messages routed to the
// user. Tear-down is sent when the session ends.
#pragma once

#include <memory>
#include <string>

#include "cli/session/plugin_messages.h"
#include "cli/options/variant.h"
#include "standin/effect_instance.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {

class EffectSession {
public:
    // Throws RuntimeFailure when the module cannot be loaded, has no such
    // registration, or refuses set-up.
    EffectSession(const std::string &modulePath, const Variant &variant);
    ~EffectSession();

    const Variant &variant() const { return variant_; }
    const standin::PluginModule &module() const { return *module_; }
    standin::EffectInstance &effect() { return *effect_; }
    // What global set-up returned (version and out flags as declared).
    const standin::CommandResult &globalSetupResult() const { return globalSetup_; }
    const standin::CommandResult &paramSetupResult() const { return paramSetup_; }
    // The declared record of a parameter. Throws RuntimeFailure when the plug-in
    // did not declare it.
    const ParamRecord &declared(int32_t id) const;

private:
    const Variant &variant_;
    PluginMessages messages_;  // outlives the instance that reports to it
    std::unique_ptr<standin::PluginModule> module_;
    std::unique_ptr<standin::EffectInstance> effect_;
    standin::CommandResult globalSetup_;
    standin::CommandResult paramSetup_;
};

}  // namespace vozezuva::cli
