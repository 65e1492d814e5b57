// SHA-256 against the published test vectors (FIPS 180-2), for text and files.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/farm/sha256.h"
#include "tests/cli/cli_run.h"

namespace vozezuva::cli {
namespace {

TEST(Sha256, MatchesThePublishedVectors) {
    EXPECT_EQ(sha256OfText(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256OfText("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Longer than the 64 KiB the files are read in.
    EXPECT_EQ(sha256OfText(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, OfAFileIsOfItsBytes) {
    test::ScratchFolder folder;
    const std::string bytes = std::string(200000, 'a') + std::string("\0\xff", 2);
    std::ofstream(folder.file("f.bin"), std::ios::binary) << bytes;
    EXPECT_EQ(sha256OfFile(folder.file("f.bin")), sha256OfText(bytes));
    EXPECT_FALSE(sha256OfFile(folder.file("missing.bin")).has_value());
    EXPECT_FALSE(sha256OfFile(folder.path()).has_value()) << "a folder has no bytes";
}

}  // namespace
}  // namespace vozezuva::cli
