// The module loader: what it keeps of a registration, and that every failure
// names the path and the symbol, entry point or code that failed.
#include "standin/plugin_module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vozezuva::standin {
namespace {

// The message of the ModuleError that loading `path` raises ("" if none).
std::string loadError(const std::string &path) {
    try {
        PluginModule module(path);
    } catch (const ModuleError &e) {
        return e.what();
    }
    return "";
}

TEST(PluginModuleTest, KeepsEveryRegistrationArgumentAndResolvesTheEntryPoint) {
    PluginModule module(FAKE_MODULE_GOOD);
    ASSERT_EQ(module.registrations().size(), 1u);
    const Registration &r = module.registrations()[0];
    EXPECT_EQ(r.nameKey, "fake/name=Fake Effect");
    EXPECT_EQ(r.displayName(), "Fake Effect");
    EXPECT_EQ(r.category(), "Tests");
    EXPECT_EQ(r.entryPointName, "fakeEntry");
    EXPECT_EQ(r.kind, EFFECT_KIND_CODE);
    EXPECT_EQ(r.hostValue1, 13);
    EXPECT_EQ(r.hostValue2, 21);
    EXPECT_EQ(r.registrationValue, 5u);
    EXPECT_EQ(reinterpret_cast<void *>(r.entryPoint), module.symbol("fakeEntry"));
    EXPECT_EQ(module.find("Fake Effect"), &r);
    EXPECT_EQ(module.find("Other"), nullptr);
    EXPECT_NE(module.loadAddress(), nullptr);
    EXPECT_EQ(module.symbol("noSuchSymbol"), nullptr);
}

TEST(PluginModuleTest, FailuresNameWhatFailed) {
    struct Case {
        const char *path;
        const char *named;
    };
    for (const Case c : {Case{"/no/such/dir/vozezuva.so", "/no/such/dir/vozezuva.so"},
                         Case{FAKE_MODULE_NO_DATA_ENTRY, "'PluginDataEntryFunction'"},
                         Case{FAKE_MODULE_MISSING_ENTRY, "'notExported'"},
                         Case{FAKE_MODULE_REFUSES, "code 7"}}) {
        const std::string message = loadError(c.path);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
    }
}

// A module kept in a static that was made before any module was loaded is
// closed at exit after the loader's own statics; closing it must still work
// (the address sanitizer build saw a use after free here).
TEST(PluginModuleTest, ModuleHeldInAnEarlierStaticClosesCleanlyAtExit) {
    EXPECT_EXIT(
        {
            static std::unique_ptr<PluginModule> held;
            held = std::make_unique<PluginModule>(FAKE_MODULE_GOOD);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PluginModuleTest, DefaultPathIsBesideTheExecutableUnlessOverridden) {
    ::unsetenv("VOZEZUVA_MODULE");
    const std::string beside = defaultModulePath();
    EXPECT_EQ(beside.substr(beside.rfind('/') + 1), "vozezuva.so");
    EXPECT_EQ(beside.front(), '/');
    ::setenv("VOZEZUVA_MODULE", "/opt/fx/custom.so", 1);
    EXPECT_EQ(defaultModulePath(), "/opt/fx/custom.so");
    ::unsetenv("VOZEZUVA_MODULE");
}

}  // namespace
}  // namespace vozezuva::standin
