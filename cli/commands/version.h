// vozezuva --version: the command's version, the image library it reads and
// writes with, and the version that the plug-in module it loads declares.
#pragma once

namespace vozezuva::cli {

// Prints the versions on standard output; returns the exit status (1 with the
// one-line error when the module cannot be loaded).
int printVersion();

}  // namespace vozezuva::cli
