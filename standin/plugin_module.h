// Loads an effect module the way the host does: dlopen, then one call of
// PluginDataEntryFunction, keeping every registration it offers with its entry
// point resolved by dlsym. Closes the module when destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/effect_host.h"

namespace vozezuva::standin {

// Raised when a module cannot be loaded or registered; the message names the
// path, the symbol or the registration that failed.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Registration {
    std::string nameKey;      // "key=default" as the module sent it
    std::string matchName;
    std::string categoryKey;
    std::string entryPointName;
    uint32_t kind = 0;
    int32_t hostValue1 = 0;
    int32_t hostValue2 = 0;
    uint32_t registrationValue = 0;
    EffectEntryPoint entryPoint = nullptr;

    // The text after "=" of nameKey / categoryKey (the whole text if there is none).
    std::string displayName() const;
    std::string category() const;
};

class PluginModule {
public:
    // Loads the module at `path` and registers its effects. Throws ModuleError if
    // the file cannot be opened, a symbol is missing, or registration fails.
    explicit PluginModule(const std::string &path);
    ~PluginModule();
    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    const std::string &path() const { return path_; }
    const std::vector<Registration> &registrations() const { return registrations_; }
    // The registration with this match name, or null.
    const Registration *find(std::string_view matchName) const;

    // The module's load address: what the module passes to loadStringTable.
    const void *loadAddress() const { return loadAddress_; }
    // Looks up any exported symbol (null when absent).
    void *symbol(const char *name) const;

private:
    std::string path_;
    void *handle_ = nullptr;
    const void *loadAddress_ = nullptr;
    std::vector<Registration> registrations_;
};

// Path of the module that sits beside the running executable, or the value of
// the VOZEZUVA_MODULE environment variable when it is set.
std::string defaultModulePath();

}  // namespace vozezuva::standin
