#include "cli/farm/script_quoting.h"

#include <cstdio>

#include "cli/cli_error.h"

namespace vozezuva::cli {

void requirePrintable(std::string_view what, std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            throw UsageError(std::string(what) + ": holds the control character " + code +
                             "; allowed printable characters only (it goes into a batch script)");
        }
    }
}

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";  // close, an escaped quote, open again
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string sbatchQuote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace vozezuva::cli
