/*
 * Checks and quotes outside text in two separate steps. requirePrintable only checks and throws;
 * the two quoting functions neither call it nor refuse anything themselves, so a caller has to run
 * it first.
 */
#include "cli/farm/script_quoting.h"

#include <algorithm>
#include <cstdio>

#include "cli/cli_error.h"

namespace vozezuva::cli {

namespace {

bool isControl(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

std::string hexByte(char c, const char *format) {
    // The results asked for here, such as \x0A or 0x0A, take four characters and the ending zero.
    char code[8];
    std::snprintf(code, sizeof code, format, static_cast<unsigned char>(c));
    return code;
}

}  // namespace

void requirePrintable(std::string_view option, std::string_view text) {
    const auto control = std::find_if(text.begin(), text.end(), isControl);
    if (control == text.end()) return;
    // The message is one line on a terminal: the value is shown escaped.
    std::string shown;
    for (const char c : text) shown += isControl(c) ? hexByte(c, "\\x%02X") : std::string(1, c);
    throw UsageError((option.empty() ? "" : std::string(option) + " ") + shown +
                     ": holds the control character " + hexByte(*control, "0x%02X") +
                     "; allowed printable characters only (it goes into a batch script)");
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
        // The escape goes in ahead of the character itself: a\b comes out as a\\b.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace vozezuva::cli
