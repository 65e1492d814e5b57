// SHA-256 digests as 64 lowercase hexadecimal digits, the form sha256sum prints,
// so a delivery can be checked with standard tools as well as with verify.
#pragma once

#include <optional>
#include <string>

namespace vozezuva::cli {

std::string sha256OfText(const std::string &bytes);

// The digest of the file's bytes; nothing when the file cannot be opened or read.
std::optional<std::string> sha256OfFile(const std::string &path);

}  // namespace vozezuva::cli
