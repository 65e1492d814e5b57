// Small hand-made files that have broken the command's reading before, and ways
// to damage a good file, for the reading and fault tests.
#pragma once

#include <cstdint>
#include <string>

namespace vozezuva::cli::test {

// A DDS volume texture of width x height x depth 32-bit pixels (1 x 1 x 2 is
// 136 bytes).
void writeDdsVolume(const std::string &path, uint32_t width, uint32_t height, uint32_t depth);

// A PNG whose header claims width x height RGBA pixels, with almost no data.
void writeLyingPng(const std::string &path, uint32_t width, uint32_t height);

// A 29-byte GIF whose screen size makes the reader's buffer size overflow (the
// library throws std::length_error from open()).
void writeOverflowingGif(const std::string &path);

// The first half of the file's bytes, and the file with a tenth of its bytes
// flipped from a third of the way in.
void truncateFile(const std::string &path);
void corruptFile(const std::string &path);

}  // namespace vozezuva::cli::test
