// Quoting for the batch script a farm job runs. Everything that goes into the
// script (paths, option values) comes from outside, so nothing is pasted in as
// it is: a shell word is single-quoted, a #SBATCH value double-quoted in the
// way sbatch reads those lines, and a value with a control character (a newline
// would end the line and start a command of its own) is refused before either.
#pragma once

#include <string>
#include <string_view>

namespace vozezuva::cli {

// Throws UsageError naming the option and the value (its control characters
// shown as \xNN) when `text` holds a control character (below 0x20, or 0x7F).
// `option` may be empty for a value that is no option of its own (a path).
void requirePrintable(std::string_view option, std::string_view text);

// One shell word that the shell reads back as exactly `text`: 'it'\''s'.
std::string shellQuote(std::string_view text);

// A value of a #SBATCH line that sbatch reads back as exactly `text`: inside
// double quotes, with '\' and '"' escaped by a backslash.
std::string sbatchQuote(std::string_view text);

}  // namespace vozezuva::cli
