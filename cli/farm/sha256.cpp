/*
 * Computes digests through OpenSSL's EVP interface, block by block. Both public functions hand
 * digestOf a small reader, so text and files share one loop and a large file is never held in
 * memory whole. An empty result from digestOf means a failed read or a failed library call;
 * sha256OfText turns it into an exception, sha256OfFile passes it on.
 */
#include "cli/farm/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/cli_error.h"

namespace vozezuva::cli {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string hexOf(const unsigned char *digest, unsigned int size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0xAF gives "af".
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0xF];
    }
    return text;
}

// Feeds `read` into a digest until it returns 0 bytes; -1 is a read failure.
template <typename Read>
std::optional<std::string> digestOf(Read read) {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<unsigned char> block(1 << 16);
    while (true) {
        const long got = read(block.data(), block.size());
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got)) != 1) {
            return std::nullopt;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return std::nullopt;
    return hexOf(digest, size);
}

}  // namespace

std::string sha256OfText(const std::string &bytes) {
    std::size_t offset = 0;
    const std::optional<std::string> digest = digestOf([&](unsigned char *block, std::size_t size) {
        // take falls to 0 once offset reaches the end, which stops digestOf: 70000 bytes go in as
        // 65536, then 4464, then 0.
        const std::size_t take = std::min(size, bytes.size() - offset);
        std::copy_n(bytes.data() + offset, take, block);
        offset += take;
        return static_cast<long>(take);
    });
    // This reader never returns a negative count, so only the library can have failed.
    if (!digest) throw RuntimeFailure("SHA-256 is not available from the crypto library");
    return *digest;
}

std::optional<std::string> sha256OfFile(const std::string &path) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"),
                                                            &std::fclose);
    if (!file) return std::nullopt;
    return digestOf([&](unsigned char *block, std::size_t size) {
        const std::size_t got = std::fread(block, 1, size, file.get());
        // fread returns a short count both at the end and on an error; without ferror a half-read
        // file would get a digest as if it were whole.
        return std::ferror(file.get()) ? -1L : static_cast<long>(got);
    });
}

}  // namespace vozezuva::cli
