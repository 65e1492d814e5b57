#include "cli/preview/access_token.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

#include "cli/cli_error.h"

namespace vozezuva::cli::preview {
namespace {

constexpr std::size_t kTokenBytes = 32;

// /dev/urandom first; std::random_device where it cannot be opened (it reads
// the same kernel source on Linux, or the processor's generator).
std::array<uint8_t, kTokenBytes> randomBytes() {
    std::array<uint8_t, kTokenBytes> bytes{};
    if (std::FILE *source = std::fopen("/dev/urandom", "rb")) {
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), source);
        std::fclose(source);
        if (got == bytes.size()) return bytes;
    }
    try {
        std::random_device device;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const uint32_t word = device();
            for (std::size_t b = 0; b < 4 && i + b < bytes.size(); ++b) {
                bytes[i + b] = static_cast<uint8_t>(word >> (8 * b));
            }
        }
    } catch (const std::exception &error) {
        throw RuntimeFailure(std::string("cannot make the access token: no random source (") +
                             error.what() + ")");
    }
    return bytes;
}

}  // namespace

std::string makeAccessToken() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const uint8_t byte : randomBytes()) {
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

bool sameToken(std::string_view given, std::string_view token) {
    // Every byte of the token is compared whatever the given text is; a length
    // mismatch is folded into the same result instead of returning early.
    unsigned difference = given.size() == token.size() ? 0U : 1U;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char other = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(other ^ token[i]);
    }
    return difference == 0;
}

}  // namespace vozezuva::cli::preview
