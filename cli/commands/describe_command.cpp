/*
 * Loads the module into a session for the chosen variant and prints a description of the effect.
 * The constructor declares the options as text; run parses them, may set one parameter on the
 * session's effect, and hands that same session to describeEffect.
 */
#include "cli/commands/describe_command.h"

#include <iostream>

#include "cli/cli_error.h"
#include "cli/options/effect_settings.h"
#include "cli/options/variant.h"
#include "cli/session/describe.h"
#include "cli/session/effect_session.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {

DescribeCommand::DescribeCommand(CLI::App &parent)
    : Command(parent.add_subcommand("describe", "Show what the host sees of the module")) {
    app_->footer(R"(
Examples:
  vozezuva describe
  vozezuva describe --variant fixed --noise grain
)");
    addText(*app_, text_, "--variant", "variant", "fixed or float (default float)");
    addText(*app_, text_, "--noise", "noise",
            "The noise type to show Grain Size greyed or not for");
    addText(*app_, text_, "--module", "module", "The plug-in module to load");
}

int DescribeCommand::run() {
    const Variant &variant = parseVariant("--variant", givenText(text_, "variant").value_or("float"));
    EffectSession session(givenText(text_, "module").value_or(standin::defaultModulePath()), variant);
    // The noise text is parsed against the parameter as the session declares it, so this has to
    // come after the session is built. Without --noise the parameter is left untouched.
    if (auto noise = givenText(text_, "noise")) {
        session.effect().params().setConstant(kParamNoise,
                                              parseNoiseType(*noise, session.declared(kParamNoise)));
    }
    std::cout << describeEffect(session);
    return kExitSuccess;
}

}  // namespace vozezuva::cli
