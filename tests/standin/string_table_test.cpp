// String tables: parsing "key=text", translations, the descriptor checks, the
// module check, the injected failures and release.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "standalone_host.h"

namespace vozezuva::standin {
namespace {

using testing::kTestModuleAddress;
using testing::StandaloneHost;

// A descriptor as a module lays it out: the entries, then the terminator.
struct TestDescriptor {
    std::vector<StringTableSlot> slots;
    // Its entries pointer leads into the buffer of slots, so slots must not grow or be reallocated
    // once the constructor has set it.
    StringTableDescriptor descriptor{};

    explicit TestDescriptor(std::initializer_list<const char *> texts) {
        for (const char *text : texts) slots.push_back({text, {0, 0, 0}});
        // The terminator is a null text with two all-ones values; a null text in place of an
        // ordinary entry is refused, as the null text case below shows.
        slots.push_back({nullptr, {~0ull, ~0ull, 0}});
        // The count takes in the terminator: the four texts of the fixture give an entryCount of
        // 5.
        descriptor = {"TEST_TABLE", slots.size(), slots.data(), 0};
    }
};

class StringTableTest : public ::testing::Test {
protected:
    StandaloneHost host;
    TestDescriptor table{"k/0=Hello", "k/1=a=b", "plain", "k/3="};
    // Goes into a load holding the descriptor's address and comes out of a successful one holding
    // a reference to the loaded table, so its value shows whether the load went through.
    void *slot = &table.descriptor;

    HostError load() { return services::loadStringTable(&slot, 4179, kTestModuleAddress); }
    std::string text(int32_t index) {
        // Null becomes a visible marker, which keeps an index without a text apart from an entry
        // whose text is empty, such as k/3=.
        const char *t = services::lookupString(slot, index, 0, 0);
        return t == nullptr ? "<null>" : t;
    }
};

TEST_F(StringTableTest, DisplayTextFollowsTheFirstEqualsSign) {
    ASSERT_EQ(load(), 0);
    EXPECT_NE(slot, &table.descriptor);
    EXPECT_EQ(text(0), "Hello");
    EXPECT_EQ(text(1), "a=b");
    EXPECT_EQ(text(2), "plain");
    EXPECT_EQ(text(3), "");
    EXPECT_EQ(text(4), "<null>");  // the terminator
    EXPECT_EQ(text(-1), "<null>");
    EXPECT_EQ(host.state.stringTables.live(), 1u);
}

TEST_F(StringTableTest, TranslationsReplaceTextsByKey) {
    // An entry without an equals sign is looked up by its whole text, so plain becomes simple. k/1
    // has no translation and keeps a=b, and k/9, which matches no entry, does not make the load
    // fail.
    host.options.translations = {{"k/0", "Bonjour"}, {"plain", "simple"}, {"k/9", "unused"}};
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(text(0), "Bonjour");
    EXPECT_EQ(text(1), "a=b");
    EXPECT_EQ(text(2), "simple");
}

TEST_F(StringTableTest, TextsOutliveTheDescriptorUntilRelease) {
    ASSERT_EQ(load(), 0);
    const char *hello = services::lookupString(slot, 0, 0, 0);
    // Redirecting an entry after the load must not reach a text already handed out.
    table.slots[0].text = "k/0=Changed";
    EXPECT_STREQ(hello, "Hello");
    // Release nulls slot, so the old reference is kept to show that a lookup through it then gives
    // null. hello must not be read after the release, which ends the life of its text.
    void *reference = slot;
    EXPECT_EQ(services::releaseStringTable(&slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(host.state.stringTables.live(), 0u);
    EXPECT_EQ(services::lookupString(reference, 0, 0, 0), nullptr);
    EXPECT_EQ(services::releaseStringTable(&slot), 0);  // null slot: nothing to do
}

TEST_F(StringTableTest, MalformedDescriptorsAreRefusedAndTheSlotKept) {
    struct Case {
        const char *name;
        void (*spoil)(TestDescriptor &);
    };
    // Each change breaks one rule of a table with three entries: a=1, b=2 and the terminator. With
    // entryCount 2 the last counted entry is b=2, not the terminator. With 4097 the refusal has to
    // come from the count itself, because only three entries exist to be read.
    const Case cases[] = {
        {"count 0", [](TestDescriptor &t) { t.descriptor.entryCount = 0; }},
        {"count 4097", [](TestDescriptor &t) { t.descriptor.entryCount = 4097; }},
        {"no terminator", [](TestDescriptor &t) { t.descriptor.entryCount = 2; }},
        {"null entries", [](TestDescriptor &t) { t.descriptor.entries = nullptr; }},
        {"null text", [](TestDescriptor &t) { t.slots[1].text = nullptr; }},
    };
    for (const Case &c : cases) {
        TestDescriptor spoilt{"a=1", "b=2"};
        c.spoil(spoilt);
        void *s = &spoilt.descriptor;
        EXPECT_EQ(services::loadStringTable(&s, 4179, kTestModuleAddress), kHostErrorBadStringTable)
            << c.name;
        EXPECT_EQ(s, &spoilt.descriptor) << c.name;
    }
    // A slot holding null is a bad table, while a null pointer to the slot is a bad argument.
    void *empty = nullptr;
    EXPECT_EQ(services::loadStringTable(&empty, 4179, kTestModuleAddress), kHostErrorBadStringTable);
    EXPECT_EQ(services::loadStringTable(nullptr, 4179, kTestModuleAddress), kHostErrorBadArgument);
    EXPECT_EQ(host.state.stringTables.live(), 0u);
}

TEST_F(StringTableTest, EmptyTableHoldsOnlyTheTerminator) {
    // Empty braces pass an empty list to the constructor, leaving the terminator alone and an
    // entryCount of 1.
    TestDescriptor none{};
    void *s = &none.descriptor;
    ASSERT_EQ(services::loadStringTable(&s, 4179, kTestModuleAddress), 0);
    EXPECT_EQ(services::lookupString(s, 0, 0, 0), nullptr);
    EXPECT_EQ(services::releaseStringTable(&s), 0);
}

TEST_F(StringTableTest, OnlyTheLoadedModuleMayLoad) {
    // Its address merely has to differ from the one the host was given.
    int elsewhere = 0;
    EXPECT_EQ(services::loadStringTable(&slot, 4179, &elsewhere), kHostErrorWrongModule);
    EXPECT_EQ(slot, &table.descriptor);
    // Outside any command the process-wide state accepts only modules held open.
    ScopedCommand none(processHostState());
    EXPECT_EQ(services::loadStringTable(&slot, 4179, kTestModuleAddress), kHostErrorWrongModule);
}

TEST_F(StringTableTest, InjectedFailureLeavesOrClearsTheSlot) {
    host.options.faults.loadStringTableError = 11;
    EXPECT_EQ(load(), 11);
    EXPECT_EQ(slot, &table.descriptor);
    // Releasing a slot that still holds the descriptor does nothing.
    EXPECT_EQ(services::releaseStringTable(&slot), 0);
    EXPECT_EQ(slot, &table.descriptor);
    EXPECT_EQ(table.slots[0].text, std::string("k/0=Hello"));

    // The first failure left the descriptor in slot, so the same slot can be loaded again, this
    // time with the fault that nulls it.
    host.options.faults.clearSlotOnLoadFailure = true;
    EXPECT_EQ(load(), 11);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(host.state.stringTables.live(), 0u);
}

TEST_F(StringTableTest, LookupInAnotherHostsTableFails) {
    ASSERT_EQ(load(), 0);
    // The lookup goes to this host's own tables, where the reference is unknown although the first
    // host still has the table loaded.
    StandaloneHost other;  // now the running command
    EXPECT_EQ(services::lookupString(slot, 0, 0, 0), nullptr);
}

}  // namespace
}  // namespace vozezuva::standin
