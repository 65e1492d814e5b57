/*
 * Formats a double with std::to_chars, which ignores the locale, and folds negative zero into
 * plain "0".
 */
#include "cli/preview/number_text.h"

#include <charconv>

namespace vozezuva::cli::preview {

std::string exactNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    return text == "-0" ? "0" : text;
}

}  // namespace vozezuva::cli::preview
