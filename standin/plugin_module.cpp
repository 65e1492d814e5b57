// The module loader: dlopen, one call of PluginDataEntryFunction whose
// registrations are copied while their texts are valid, then dlsym of every
// registered entry point. Any failure closes the module again and raises a
// ModuleError that names the path and what was missing or refused.
#include "standin/plugin_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "standin/loaded_modules.h"

namespace vozezuva::standin {

namespace {

constexpr const char *kDataEntrySymbol = "PluginDataEntryFunction";

// Code the registration callback returns when it cannot take a registration; the
// module passes it back as the result of PluginDataEntryFunction.
constexpr HostError kRegistrationRefused = 1;

// Handed to the module as the host pointer for the one registration call.
struct RegistrationCall {
    std::vector<Registration> *registrations;
    std::string problem;  // why the callback refused, if it did
};

std::string displayPart(const std::string &key) {
    const auto equals = key.find('=');
    return equals == std::string::npos ? key : key.substr(equals + 1);
}

HostError registrationCallback(void *hostPointer, const char *nameKey, const char *matchName,
                               const char *categoryKey, const char *entryPointName,
                               uint32_t kind, int32_t hostValue1, int32_t hostValue2,
                               uint32_t registrationValue) {
    auto *call = static_cast<RegistrationCall *>(hostPointer);
    if (call == nullptr) return kRegistrationRefused;  // not the pointer we handed in
    const std::size_t number = call->registrations->size() + 1;
    if (nameKey == nullptr || matchName == nullptr || categoryKey == nullptr ||
        entryPointName == nullptr) {
        call->problem = "registration " + std::to_string(number) + " has a null text";
        return kRegistrationRefused;
    }
    // The texts are valid only during PluginDataEntryFunction: copy them now.
    try {
        Registration r;
        r.nameKey = nameKey;
        r.matchName = matchName;
        r.categoryKey = categoryKey;
        r.entryPointName = entryPointName;
        r.kind = kind;
        r.hostValue1 = hostValue1;
        r.hostValue2 = hostValue2;
        r.registrationValue = registrationValue;
        call->registrations->push_back(std::move(r));
    } catch (...) {
        call->problem = "out of memory copying registration " + std::to_string(number);
        return kRegistrationRefused;
    }
    return 0;
}

}  // namespace

std::string Registration::displayName() const { return displayPart(nameKey); }
std::string Registration::category() const { return displayPart(categoryKey); }

PluginModule::PluginModule(const std::string &path) : path_(path) {
    dlerror();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *why = dlerror();
        throw ModuleError("cannot load module '" + path + "': " + (why ? why : "unknown reason"));
    }
    // From here on every failure must close the module again: the destructor of
    // a half-built object does not run.
    try {
        void *dataEntry = symbol(kDataEntrySymbol);
        if (dataEntry == nullptr) {
            throw ModuleError("module '" + path + "' has no symbol '" + kDataEntrySymbol + "'");
        }
        Dl_info info{};
        if (dladdr(dataEntry, &info) == 0 || info.dli_fbase == nullptr) {
            throw ModuleError("module '" + path + "': cannot find the load address of '" +
                              kDataEntrySymbol + "'");
        }
        loadAddress_ = info.dli_fbase;

        RegistrationCall call{&registrations_, {}};
        const auto entry = reinterpret_cast<PluginDataEntryPoint>(dataEntry);
        const HostError result = entry(&call, &registrationCallback);
        if (result != 0) {
            std::string message = "module '" + path + "': " + kDataEntrySymbol +
                                  " failed with code " + std::to_string(result);
            if (!call.problem.empty()) message += " (" + call.problem + ")";
            throw ModuleError(message);
        }
        for (Registration &r : registrations_) {
            r.entryPoint = reinterpret_cast<EffectEntryPoint>(symbol(r.entryPointName.c_str()));
            if (r.entryPoint == nullptr) {
                throw ModuleError("module '" + path + "': registration '" + r.matchName +
                                  "' names entry point '" + r.entryPointName +
                                  "', which the module does not export");
            }
        }
    } catch (...) {
        dlclose(handle_);
        handle_ = nullptr;
        throw;
    }
    noteModuleLoaded(loadAddress_);
}

PluginModule::~PluginModule() {
    if (handle_ != nullptr) {
        noteModuleUnloaded(loadAddress_);
        dlclose(handle_);
    }
}

const Registration *PluginModule::find(std::string_view matchName) const {
    for (const Registration &r : registrations_) {
        if (r.matchName == matchName) return &r;
    }
    return nullptr;
}

void *PluginModule::symbol(const char *name) const {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

std::string defaultModulePath() {
    const char *fromEnvironment = std::getenv("VOZEZUVA_MODULE");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
    std::string exe(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= exe.size()) return "vozezuva.so";
    exe.resize(static_cast<std::size_t>(length));
    const auto slash = exe.rfind('/');
    if (slash == std::string::npos) return "vozezuva.so";
    return exe.substr(0, slash + 1) + "vozezuva.so";
}

}  // namespace vozezuva::standin
