#include "effect/text_out.h"

#include <cstddef>
#include <cstring>

namespace vozezuva::effect {
namespace {

// Copies at most capacity - 1 bytes of `text` into `buffer`, stepping back over a
// cut UTF-8 sequence so the result stays valid text, and terminates it.
template <std::size_t N>
void cutToFit(char (&buffer)[N], const char *text) {
    std::size_t length = std::strlen(text);
    if (length > N - 1) {
        length = N - 1;
        // Continuation bytes are 10xxxxxx: back up to the start of the cut sequence.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u) --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

void formatMessage(const HostInput &in, HostOutput &out, const char *message) {
    in.utilities->formatText(out.returnMessage, "%s", message);
}

void copyMessage(const HostInput &in, HostOutput &out, const char *message) {
    char bounded[HOST_MESSAGE_SIZE];
    cutToFit(bounded, message);
    in.utilities->copyText(out.returnMessage, bounded);
}

void copyParamName(const HostInput &in, char (&name)[HOST_PARAM_TEXT_SIZE], const char *text) {
    char bounded[HOST_PARAM_TEXT_SIZE];
    cutToFit(bounded, text);
    in.utilities->copyText(name, bounded);
}

}  // namespace vozezuva::effect
