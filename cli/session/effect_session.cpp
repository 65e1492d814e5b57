/*
 * Brings one variant to the point where commands can be sent: loads the module, creates the
 * instance, then sends global set-up and parameter set-up, checking each result before going on.
 * Module errors and nonzero result codes both leave the constructor as RuntimeFailure.
 */
#include "cli/session/effect_session.h"

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace {

std::string failureText(const char *command, const standin::CommandResult &result) {
    std::string text = std::string(command) + " failed with error code " + std::to_string(result.code);
    if (!result.message.empty()) text += ": " + result.message;
    return text;
}

}  // namespace

// Only a reference to `variant` is kept, so the caller's object must outlive the session.
EffectSession::EffectSession(const std::string &modulePath, const Variant &variant)
    : variant_(variant) {
    try {
        module_ = std::make_unique<standin::PluginModule>(modulePath);
        standin::HostOptions options;
        options.onMessage = [this](const std::string &message) { messages_.show(message); };
        effect_ = std::make_unique<standin::EffectInstance>(*module_, variant.matchName, options);
    } catch (const standin::ModuleError &error) {
        throw RuntimeFailure(std::string("cannot use the module: ") + error.what());
    }
    globalSetup_ = effect_->globalSetup();
    if (globalSetup_.code != 0) throw RuntimeFailure(failureText("global set-up", globalSetup_));
    paramSetup_ = effect_->paramSetup();
    if (paramSetup_.code != 0) throw RuntimeFailure(failureText("parameter set-up", paramSetup_));
}

// Members are destroyed in reverse order of declaration, so the instance goes while its module is
// still loaded.
EffectSession::~EffectSession() = default;

const ParamRecord &EffectSession::declared(int32_t id) const {
    for (const ParamRecord &record : effect_->declaredRecords()) {
        if (record.id == id) return record;
    }
    throw RuntimeFailure("the module declared no parameter " + std::to_string(id));
}

}  // namespace vozezuva::cli
