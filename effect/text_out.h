// Writing texts into host records. Texts may come from the host's string table,
// which a host can translate, so they are outside input: a text is never used as
// a format unless it was checked to hold the conversions the call supplies, and
// a text copied into a fixed 32-byte field is cut to fit first.
#pragma once

#include "host/effect_host.h"

namespace vozezuva::effect {

// returnMessage = message, through the host's formatText with the message as an
// argument, never as the format.
void formatMessage(const HostInput &in, HostOutput &out, const char *message);

// returnMessage = message, through the host's copyText, cut to the buffer.
void copyMessage(const HostInput &in, HostOutput &out, const char *message);

// A parameter name through the host's copyText, cut to HOST_PARAM_TEXT_SIZE - 1
// bytes (never inside a UTF-8 sequence) so the host cannot write past the field.
void copyParamName(const HostInput &in, char (&name)[HOST_PARAM_TEXT_SIZE], const char *text);

}  // namespace vozezuva::effect
