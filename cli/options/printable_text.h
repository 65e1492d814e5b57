// Text from a file or an option, made safe to show inside a one-line message:
// control characters (a newline, a tab, an escape) are written as \xNN, so the
// message stays one line and the terminal shows what the text holds.
#pragma once

#include <string>
#include <string_view>

namespace vozezuva::cli {

std::string printableText(std::string_view text);

}  // namespace vozezuva::cli
