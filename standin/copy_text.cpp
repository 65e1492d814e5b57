// copyText: a NUL-terminated copy of at most HOST_MESSAGE_SIZE bytes, terminator
// included; a longer source is cut. The plug-in bounds its own shorter fields
// (32-byte parameter names) before it calls.
#include "standin/host_services.h"
#include "standin/host_state.h"

namespace vozezuva::standin::services {

HostError copyText(char *destination, const char *source) {
    if (destination == nullptr || source == nullptr) {
        currentHostState().report("copyText",
                                  destination == nullptr ? "null destination" : "null source",
                                  kHostErrorBadArgument);
        if (destination != nullptr) destination[0] = '\0';
        return kHostErrorBadArgument;
    }
    std::size_t length = 0;
    while (length + 1 < HOST_MESSAGE_SIZE && source[length] != '\0') {
        destination[length] = source[length];
        ++length;
    }
    destination[length] = '\0';
    return 0;
}

}  // namespace vozezuva::standin::services
