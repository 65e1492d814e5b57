// The `vozezuva render` line that renders the preview's frames with the look the
// page shows: every parameter written out as an option (whatever its default),
// with the variant, time base, layer geometry and input the preview was started
// with, so the line needs nothing else to give the same bytes as the page at
// full resolution. Arguments are quoted for a POSIX shell where they need it.
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/render_plan.h"
#include "cli/options/value_syntax.h"
#include "standin/effect_instance.h"

namespace vozezuva::cli::preview {

struct CommandLineSource {
    std::string program;            // how to call the command ("vozezuva" or a path)
    const RenderOptions *options;   // as the preview was started (input, geometry, module)
    FrameRate rate;
    std::size_t frameCount = 1;     // how many frames the line renders
};

// The arguments, unquoted. Throws UsageError when the look holds what no
// option can say (keys between two frames, from a project file made at another
// frame rate); a project file renders it then.
std::vector<std::string> renderArguments(const CommandLineSource &source,
                                         const standin::EffectInstance &effect);

// One argument as a POSIX shell reads it back.
std::string shellQuoted(const std::string &argument);

// The whole line, quoted.
std::string renderCommandLine(const CommandLineSource &source, const standin::EffectInstance &effect);

// The name of the output the line writes: the input's name with "-vozezuva",
// a frame-number pattern when it renders more than one frame, PNG.
std::string outputNameFor(const std::optional<std::string> &input, std::size_t frameCount);

}  // namespace vozezuva::cli::preview
