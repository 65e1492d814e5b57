// The address at which this module is loaded: how the host tells which module's
// string table it is asked to load.
#pragma once

namespace vozezuva::effect {

const void *moduleAddress();

}  // namespace vozezuva::effect
