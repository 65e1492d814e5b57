// Numbers written so that reading them back gives the same double: the shortest
// text that round-trips (12.5, 0.1, 1e-05). The page's values and the copied
// render command both carry stored values through text, and an exact copy of
// the look depends on no digit being lost on the way.
#pragma once

#include <string>

namespace vozezuva::cli::preview {

std::string exactNumber(double value);

}  // namespace vozezuva::cli::preview
