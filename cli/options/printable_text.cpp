/*
 * Copies text byte by byte; bytes of 0x80 and above, as in UTF-8, pass unchanged.
 */
#include "cli/options/printable_text.h"

#include <cstdio>

namespace vozezuva::cli {

std::string printableText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Backslash, x, two hex digits and the terminating null: a tab becomes \x09.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            result += escaped;
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace vozezuva::cli
