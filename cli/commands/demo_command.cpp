/*
 * Declares the demo subcommand and, once the command line is parsed, renders the contact sheet
 * through one effect session. The constructor only registers options as text; run interprets them,
 * with the variant first because the session is built from it.
 */
#include "cli/commands/demo_command.h"

#include <iostream>

#include "cli/cli_error.h"
#include "cli/demo/demo.h"
#include "cli/io/temporary_file.h"
#include "cli/options/variant.h"
#include "cli/session/effect_session.h"
#include "standin/plugin_module.h"

namespace vozezuva::cli {

DemoCommand::DemoCommand(CLI::App &parent)
    : Command(parent.add_subcommand(
          "demo", "Render a contact sheet of every noise kind and a few frames of animation")) {
    app_->footer(R"(
Examples:
  vozezuva demo                 writes ./vozezuva-demo.png
  vozezuva demo -o /tmp/sheet   writes /tmp/sheet/vozezuva-demo.png
  vozezuva demo -o sheet.png    writes sheet.png
)");
    addText(*app_, text_, "-o,--output", "output", "The sheet's file (NAME.png), or a folder for vozezuva-demo.png (default .)");
    addText(*app_, text_, "--variant", "variant", "fixed or float (default float)");
    addText(*app_, text_, "--module", "module", "The plug-in module to load");
}

int DemoCommand::run() {
    const Variant &variant = parseVariant("--variant", givenText(text_, "variant").value_or("float"));
    EffectSession session(givenText(text_, "module").value_or(standin::defaultModulePath()), variant);
    installInterruptCleanup();
    // Without -o the output is ".", the current folder. The line is printed only after runDemo
    // returns, so when it throws nothing is printed here and the error reaches the caller.
    std::cout << runDemo(session, givenText(text_, "output").value_or(".")) << "\n";
    return kExitSuccess;
}

}  // namespace vozezuva::cli
