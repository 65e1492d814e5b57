// formatText: the host's own small printf, writing into a HOST_MESSAGE_SIZE
// buffer.
//
//   %ld, %d   a 32-bit integer (read as int: the plug-in passes int32_t for both)
//   %s        a text; null prints "(null)"
//   %%        a percent sign
//   anything else after "%" (flags, widths, other conversions, a trailing "%")
//             is copied literally and consumes no argument
//
// The result is cut at HOST_MESSAGE_SIZE - 1 bytes and always terminated. Nothing
// reaches the C library's formatter, so a format text from a string table can
// never read arguments that were not passed for a conversion it does not know.
#include <cstdarg>
#include <cstring>

#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

namespace {

// Appends to a bounded buffer; once full, further text is dropped.
class BoundedWriter {
public:
    explicit BoundedWriter(char *destination) : out_(destination) {}
    void put(char c) {
        if (length_ + 1 < HOST_MESSAGE_SIZE) out_[length_++] = c;
    }
    void put(const char *text) {
        for (; *text != '\0' && length_ + 1 < HOST_MESSAGE_SIZE; ++text) out_[length_++] = *text;
    }
    void putInteger(int32_t value) {
        // Magnitude in 64 bits: -2147483648 has no 32-bit positive counterpart.
        int64_t magnitude = value;
        if (magnitude < 0) {
            put('-');
            magnitude = -magnitude;
        }
        char digits[16];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (count > 0) put(digits[--count]);
    }
    void finish() { out_[length_] = '\0'; }

private:
    char *out_;
    std::size_t length_ = 0;
};

}  // namespace

HostError formatText(char *destination, const char *format, ...) {
    HostState &state = currentHostState();
    if (destination == nullptr) {
        state.report("formatText", "null destination", kHostErrorBadArgument);
        return kHostErrorBadArgument;
    }
    BoundedWriter out(destination);
    if (format == nullptr) {
        out.finish();
        state.report("formatText", "null format", kHostErrorBadArgument);
        return kHostErrorBadArgument;
    }
    va_list args;
    va_start(args, format);
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.put(*p);
        } else if (p[1] == 'd') {
            out.putInteger(static_cast<int32_t>(va_arg(args, int)));
            p += 1;
        } else if (p[1] == 'l' && p[2] == 'd') {
            out.putInteger(static_cast<int32_t>(va_arg(args, int)));
            p += 2;
        } else if (p[1] == 's') {
            const char *text = va_arg(args, const char *);
            out.put(text != nullptr ? text : "(null)");
            p += 1;
        } else if (p[1] == '%') {
            out.put('%');
            p += 1;
        } else {
            out.put('%');  // unknown: literal; the next character is copied next round
        }
    }
    va_end(args);
    out.finish();
    return 0;
}

}  // namespace vozezuva::standin::services
