// What a host sees when it loads the module and registers its effects.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/effect_host.h"
#include "support/loaded_module.h"

namespace vozezuva {
namespace {

// One call of the registration callback, copied while its texts are valid.
struct Offer {
    void *hostPointer;
    // Held as strings, so they stay readable after the callback returns. Building them requires
    // that the module passes no null text.
    std::string nameKey, matchName, categoryKey, entryPointName;
    uint32_t kind;
    int32_t value7, value8;
    uint32_t registrationValue;
};

struct Recorder {
    std::vector<Offer> offers;
    // An empty list therefore accepts every offer.
    std::vector<HostError> answers;  // what to answer to each call, 0 after the list
};

// The callback's only pointer argument is the host pointer, which is itself under test, so the
// recorder is reached through this global. It has to be set before the entry point is called, and
// each test clears it afterwards because the recorder is a local.
Recorder *gRecorder = nullptr;

HostError recordOffer(void *hostPointer, const char *nameKey, const char *matchName,
                      const char *categoryKey, const char *entryPointName, uint32_t kind,
                      int32_t value7, int32_t value8, uint32_t registrationValue) {
    // Read before the push, so that it is this call's own position: the first offer gets
    // answers[0]. Read afterwards, it would pair each offer with the next answer.
    const std::size_t i = gRecorder->offers.size();
    gRecorder->offers.push_back({hostPointer, nameKey, matchName, categoryKey, entryPointName,
                                 kind, value7, value8, registrationValue});
    return i < gRecorder->answers.size() ? gRecorder->answers[i] : 0;
}

PluginDataEntryPoint dataEntryPoint() {
    // The symbol is looked up by name and arrives as a plain address, so the cast has to match the
    // entry point's real signature.
    return reinterpret_cast<PluginDataEntryPoint>(
        testing::loadedModule().symbol("PluginDataEntryFunction"));
}

struct RefusalCase {
    const char *name;
    std::vector<HostError> answers;
    // Counts the refused offer too: a refusal of the first gives 1, a refusal of the second gives
    // 2.
    std::size_t expectedCalls;
    HostError expectedResult;
};

class RegistrationTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RegistrationTest, OffersEntriesUntilTheHostRefusesOne) {
    const RefusalCase &c = GetParam();
    Recorder recorder;
    recorder.answers = c.answers;
    gRecorder = &recorder;
    // Only its address matters; it shows that the host pointer reaches the callback unchanged.
    int hostObject = 0;
    const HostError result = dataEntryPoint()(&hostObject, &recordOffer);
    gRecorder = nullptr;

    EXPECT_EQ(result, c.expectedResult);
    // Must stop the test on a mismatch, since match and entry hold two items each and are indexed
    // by the offer's position.
    ASSERT_EQ(recorder.offers.size(), c.expectedCalls);
    const char *match[] = {"VARE Vozezuva2", "VARE Vozezuva"};
    const char *entry[] = {"main_new", "FilterMain"};
    for (std::size_t i = 0; i < recorder.offers.size(); ++i) {
        const Offer &o = recorder.offers[i];
        EXPECT_EQ(o.hostPointer, &hostObject);
        EXPECT_EQ(o.nameKey, "$$$/LM/Effect/Name/Vozezuva=Vozezuva");
        EXPECT_EQ(o.matchName, match[i]);
        EXPECT_EQ(o.categoryKey,
                  "$$$/Tessaline/FiltersAndEffects/Category/NoiseAndGrain=Noise & Grain");
        EXPECT_EQ(o.entryPointName, entry[i]);
        EXPECT_EQ(o.kind, 0x65464B54u);  // 'eFKT', first character most significant
        EXPECT_EQ(o.value7, 13);
        EXPECT_EQ(o.value8, 21);
        EXPECT_EQ(o.registrationValue, 0u);
    }
}

// Refusing with 7 ends the registration after one offer and returns 7. Answering 0 and then -1
// lets both offers through and returns -1, so the last answer given is the result in each case.
INSTANTIATE_TEST_SUITE_P(
    Module, RegistrationTest,
    ::testing::Values(RefusalCase{"AcceptsBoth", {0, 0}, 2, 0},
                      RefusalCase{"RefusesFirst", {7}, 1, 7},
                      RefusalCase{"RefusesSecond", {0, -1}, 2, -1}),
    [](const auto &info) { return std::string(info.param.name); });

// The module keeps no memory of having registered: two calls with two offers each make 4. The null
// host pointer also shows that registration does not depend on a host object.
TEST(Registration, EveryCallOffersAgain) {
    Recorder recorder;
    gRecorder = &recorder;
    EXPECT_EQ(dataEntryPoint()(nullptr, &recordOffer), 0);
    EXPECT_EQ(dataEntryPoint()(nullptr, &recordOffer), 0);
    gRecorder = nullptr;
    EXPECT_EQ(recorder.offers.size(), 4u);
}

TEST(Registration, StandInHostResolvesBothVariants) {
    const auto &regs = testing::loadedModule().registrations();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].matchName, "VARE Vozezuva2");
    EXPECT_EQ(regs[0].entryPointName, "main_new");
    EXPECT_EQ(regs[1].matchName, "VARE Vozezuva");
    EXPECT_EQ(regs[1].entryPointName, "FilterMain");
    // The entry point stored for a registration has to be the very function that the module
    // exports under the offered name.
    EXPECT_EQ(reinterpret_cast<void *>(regs[0].entryPoint),
              testing::loadedModule().symbol("main_new"));
    EXPECT_EQ(reinterpret_cast<void *>(regs[1].entryPoint),
              testing::loadedModule().symbol("FilterMain"));
    // Both readable texts are what follows the '=' in the offered keys, as in
    // "$$$/LM/Effect/Name/Vozezuva=Vozezuva".
    EXPECT_EQ(regs[0].displayName(), "Vozezuva");
    EXPECT_EQ(regs[0].category(), "Noise & Grain");
}

}  // namespace
}  // namespace vozezuva
