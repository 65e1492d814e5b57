// The load addresses of every module a PluginModule currently holds open, so a
// host service called outside any effect instance can still tell a module's own
// call from a stray one.
#pragma once

namespace vozezuva::standin {

void noteModuleLoaded(const void *loadAddress);
void noteModuleUnloaded(const void *loadAddress);
bool isLoadedModuleAddress(const void *address);

}  // namespace vozezuva::standin
