// The demo command: the built-in image rendered with every noise kind and over a
// few frames of animation, laid out as one labelled contact sheet.
//
//   row 1: the original, then the four smooth-noise types (4 to 7) at frame 0
//   rows 2 to 4: Uniform, Squared and Grain at frames 0, 6, 12, 18 and 24
#pragma once

#include <string>

#include "cli/session/effect_session.h"

namespace vozezuva::cli {

constexpr const char *kDemoFileName = "vozezuva-demo.png";

// Where the sheet goes for -o OUTPUT: OUTPUT itself when it names an image file
// (an extension the image library writes, and no folder of that name), else
// OUTPUT/vozezuva-demo.png, the folder made when it is missing.
std::string demoOutputPath(const std::string &output);

// Renders the tiles and writes the sheet where demoOutputPath says, returning
// its path. Throws RuntimeFailure when a render fails.
std::string runDemo(EffectSession &session, const std::string &output);

}  // namespace vozezuva::cli
