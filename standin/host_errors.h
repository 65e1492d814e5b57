// The stand-in host's own error codes. The plug-in passes host codes back
// unchanged, so each failure mode has a code of its own that a test or the
// command line can recognise; all lie above the plug-in's own codes (4, 516).
#pragma once

#include <string>

#include "host/effect_host.h"

namespace vozezuva::standin {

enum HostErrorCode : HostError {
    kHostErrorBadArgument = 1001,       // a null pointer or an argument out of its range
    kHostErrorUnknownParam = 1002,      // fetchParam: no parameter with that index
    kHostErrorBadStringTable = 1003,    // loadStringTable: the descriptor is malformed
    kHostErrorWrongModule = 1004,       // loadStringTable: caller is not the loaded module
    kHostErrorUnknownOperation = 1005,  // findHostOperation: no operation with that id
    kHostErrorUnknownSuite = 1006,      // acquireSuite: no suite with that name and version
    kHostErrorNoInstance = 1007,        // the effect reference names no effect instance
    kHostErrorOutOfMemory = 1008,       // the host itself ran out of memory
    kHostErrorBadImage = 1009,          // a PixelWorld whose rows overlap or lack pixels
    kHostErrorShortHalo = 1010,         // smoothing in a band whose halo rows are too few
                                        // (the band renderer renders the band again)
};

// A short description with the number: "unknown parameter (1002)" for the codes
// above and the plug-in's own, "error 7" for any other.
std::string describeHostError(HostError code);

}  // namespace vozezuva::standin
