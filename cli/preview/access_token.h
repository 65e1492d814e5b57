// The secret that every request to the preview server must carry. Anyone who
// can reach the port could otherwise drive the effect and read the frames, and
// a web page open in the same browser could post to 127.0.0.1; the token is
// printed only in the URL the user opens.
#pragma once

#include <string>
#include <string_view>

namespace vozezuva::cli::preview {

// 32 random bytes from the system's generator, as 64 lowercase hex digits.
// Throws RuntimeFailure when no random source can be read.
std::string makeAccessToken();

// True when `given` equals `token`. The time taken depends on the token's
// length only, never on where the two first differ.
bool sameToken(std::string_view given, std::string_view token);

}  // namespace vozezuva::cli::preview
