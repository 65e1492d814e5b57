// formatText and copyText: the conversions the plug-in relies on, literal copies
// of everything else, and the HOST_MESSAGE_SIZE bound.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "standalone_host.h"

namespace vozezuva::standin {
namespace {

using testing::StandaloneHost;

// A message buffer with a guard zone behind it, so an overrun shows.
struct MessageBuffer {
    char bytes[HOST_MESSAGE_SIZE + 64];
    // The fill is nonzero, so the text ends only where the tested call writes a terminator. Texts
    // under test must not contain a capital Z, or an overrun could pass for the guard.
    MessageBuffer() { std::memset(bytes, 'Z', sizeof bytes); }
    bool guardIntact() const {
        for (std::size_t i = HOST_MESSAGE_SIZE; i < sizeof bytes; ++i) {
            if (bytes[i] != 'Z') return false;
        }
        return true;
    }
};

template <class... Args>
std::string format(const char *fmt, Args... args) {
    MessageBuffer buffer;
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // a string does not allow.
    EXPECT_EQ(services::formatText(buffer.bytes, fmt, args...), 0);
    EXPECT_TRUE(buffer.guardIntact());
    return buffer.bytes;
}

class TextServicesTest : public ::testing::Test {
protected:
    // Being the running command, it collects the diagnostics that the last test counts.
    StandaloneHost host;
};

TEST_F(TextServicesTest, LongAndPlainIntegersReadThirtyTwoBits) {
    EXPECT_EQ(format("Vozezuva, v%ld.%ld#{cr}", int32_t{1}, int32_t{0}), "Vozezuva, v1.0#{cr}");
    EXPECT_EQ(format("%d|%ld", int32_t{-5}, int32_t{42}), "-5|42");
    // INT32_MIN has no positive counterpart in 32 bits, so negating it before printing the digits
    // would overflow.
    EXPECT_EQ(format("%ld %ld", int32_t{INT32_MIN}, int32_t{INT32_MAX}), "-2147483648 2147483647");
}

TEST_F(TextServicesTest, TextsAndPercentSigns) {
    // The cast makes the null argument a const char pointer; a bare nullptr would be deduced as
    // its own type.
    EXPECT_EQ(format("[%s] [%s]", "abc", static_cast<const char *>(nullptr)), "[abc] [(null)]");
    EXPECT_EQ(format("100%% done"), "100% done");
}

TEST_F(TextServicesTest, UnknownConversionsAreLiteralAndTakeNoArgument) {
    // A width, as in %5d, makes a known conversion unknown, and a lone percent sign at the end is
    // copied too. No arguments are passed, so none may be read.
    EXPECT_EQ(format("%x %5d %lu %"), "%x %5d %lu %");
    // The argument goes to the next conversion the formatter knows.
    EXPECT_EQ(format("%f%ld", int32_t{7}), "%f7");
}

TEST_F(TextServicesTest, ResultIsCutAtTheMessageSize) {
    const std::string thousand(1000, 'a');
    const std::string viaText = format("%s", thousand.c_str());
    EXPECT_EQ(viaText, std::string(HOST_MESSAGE_SIZE - 1, 'a'));
    EXPECT_EQ(format(thousand.c_str()), viaText);
    // The number is cut in the middle, not dropped: 250 letters leave room for 5 of the 8
    // characters of -1234567, which together fill the HOST_MESSAGE_SIZE - 1 places before the
    // terminator.
    const std::string withNumber = format("%s%ld", std::string(250, 'b').c_str(), int32_t{-1234567});
    EXPECT_EQ(withNumber, std::string(250, 'b') + "-1234");
}

TEST_F(TextServicesTest, FormatRefusesNullPointers) {
    MessageBuffer buffer;
    EXPECT_EQ(services::formatText(nullptr, "x"), kHostErrorBadArgument);
    EXPECT_EQ(services::formatText(buffer.bytes, nullptr), kHostErrorBadArgument);
    // The refused call with a null format still ends the buffer at its first byte, replacing the
    // fill with an empty text.
    EXPECT_STREQ(buffer.bytes, "");
}

TEST_F(TextServicesTest, CopyTextBoundsAndTerminates) {
    struct Case {
        std::size_t sourceLength;
        std::size_t copiedLength;
    };
    // The lengths sit on both sides of the bound: HOST_MESSAGE_SIZE - 1 characters fit whole, and
    // one more loses its last character to the terminator.
    for (const Case c : {Case{0, 0}, Case{31, 31}, Case{HOST_MESSAGE_SIZE - 1, HOST_MESSAGE_SIZE - 1},
                         Case{HOST_MESSAGE_SIZE, HOST_MESSAGE_SIZE - 1}, Case{1000, HOST_MESSAGE_SIZE - 1}}) {
        MessageBuffer buffer;
        const std::string source(c.sourceLength, 'q');
        EXPECT_EQ(services::copyText(buffer.bytes, source.c_str()), 0);
        EXPECT_EQ(std::string(buffer.bytes), source.substr(0, c.copiedLength)) << c.sourceLength;
        EXPECT_TRUE(buffer.guardIntact()) << c.sourceLength;
    }
}

TEST_F(TextServicesTest, CopyTextRefusesNullPointers) {
    MessageBuffer buffer;
    EXPECT_EQ(services::copyText(buffer.bytes, nullptr), kHostErrorBadArgument);
    EXPECT_STREQ(buffer.bytes, "");
    EXPECT_EQ(services::copyText(nullptr, "x"), kHostErrorBadArgument);
    // Both refusals above are recorded, one diagnostic for each call.
    EXPECT_EQ(host.state.diagnostics.size(), 2u);
}

}  // namespace
}  // namespace vozezuva::standin
