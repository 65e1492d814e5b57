/*
 * Maps a host error code to a diagnostic text that carries its number, through one switch with a
 * fallback for unlisted codes.
 */
#include "standin/host_errors.h"

namespace vozezuva::standin {

std::string describeHostError(HostError code) {
    switch (code) {
        // The numbers in these texts are typed by hand, so a constant whose value changes needs
        // its text changed too.
        case HOST_ERROR_NONE: return "no error (0)";
        case HOST_ERROR_OUT_OF_MEMORY: return "plug-in out of memory (4)";
        case HOST_ERROR_SUITE: return "suite not acquired or released (516)";
        case kHostErrorBadArgument: return "bad argument (1001)";
        case kHostErrorUnknownParam: return "unknown parameter (1002)";
        case kHostErrorBadStringTable: return "malformed string table (1003)";
        case kHostErrorWrongModule: return "caller is not the loaded module (1004)";
        case kHostErrorUnknownOperation: return "unknown host operation (1005)";
        case kHostErrorUnknownSuite: return "unknown suite (1006)";
        case kHostErrorNoInstance: return "no effect instance (1007)";
        case kHostErrorOutOfMemory: return "host out of memory (1008)";
        case kHostErrorBadImage: return "bad image (1009)";
        case kHostErrorShortHalo: return "band halo too short for the smoothing (1010)";
        // Reached by codes without a case, such as an arbitrary one injected through HostFaults:
        // 42 gives "error 42".
        default: return "error " + std::to_string(code);
    }
}

}  // namespace vozezuva::standin
