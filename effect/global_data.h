// The one piece of state that outlives a command: a host handle whose 8-byte
// block holds the string table reference. Global set-up makes it, global
// tear-down releases it, and the host hands it back with every command between.
#pragma once

#include "host/effect_host.h"

namespace vozezuva::effect {

// The table reference held by the global data of `in`, or null when there is no
// global data (a command sent before global set-up, or after it failed).
void *stringTableOf(const HostInput &in);

// Command 1: loads the string table and makes the global data; declares the
// version and out flags. The FilterMain variant also declares its fixed-point flag.
HostError globalSetup(HostInput &in, HostOutput &out, bool fixedPointParams);

// Command 3: releases the table and the handle. Always 0.
HostError globalTeardown(HostInput &in, HostOutput &out);

}  // namespace vozezuva::effect
