#include "standin/loaded_modules.h"

#include <mutex>
#include <set>

namespace vozezuva::standin {

namespace {

// A multiset: the same module may be open through several PluginModules.
struct LoadedModules {
    std::mutex mutex;
    std::multiset<const void *> addresses;
};

// Never destroyed: a PluginModule kept in a static may close after this file's
// statics are gone at exit (one held by a static made before the first module
// was loaded is destroyed after them), and it still unregisters here.
LoadedModules &loadedModules() {
    static LoadedModules *modules = new LoadedModules;
    return *modules;
}

}  // namespace

void noteModuleLoaded(const void *loadAddress) {
    LoadedModules &m = loadedModules();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.addresses.insert(loadAddress);
}

void noteModuleUnloaded(const void *loadAddress) {
    LoadedModules &m = loadedModules();
    std::lock_guard<std::mutex> lock(m.mutex);
    auto found = m.addresses.find(loadAddress);
    if (found != m.addresses.end()) m.addresses.erase(found);
}

bool isLoadedModuleAddress(const void *address) {
    if (address == nullptr) return false;
    LoadedModules &m = loadedModules();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.addresses.count(address) != 0;
}

}  // namespace vozezuva::standin
