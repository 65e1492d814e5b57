/*
 * Builds small binary image files byte by byte and damages existing ones, so that tests control
 * exactly what is wrong with an input. The writers append fields to a byte vector through the put
 * helpers, whose byte order must suit the format: little-endian for DDS and GIF, big-endian for
 * PNG and the zlib checksum. The vector is then saved in one write. The damaging functions instead
 * change a file that must already exist at the path.
 */
#include "tests/cli/damaged_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vozezuva::cli::test {
namespace {

using Bytes = std::vector<unsigned char>;

void put32le(Bytes &bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void put16le(Bytes &bytes, uint32_t value) {
    bytes.push_back(static_cast<unsigned char>(value));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
}
void put32be(Bytes &bytes, uint32_t value) {
    for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void save(const std::string &path, const Bytes &bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is ready for another process on return. Earlier contents are replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes load(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The CRC-32 of PNG chunks (polynomial 0xEDB88320), bit by bit.
uint32_t crc32Of(const Bytes &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The negated low bit is a mask of all ones or all zeros, so the polynomial is applied
        // just when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// A zlib stream of one stored (uncompressed) block.
Bytes storedZlib(const Bytes &data) {
    Bytes stream = {0x78, 0x01, 0x01};
    // The block length is a 16-bit field followed by its complement: 16 bytes of data give 0x0010
    // and 0xFFEF. Data must stay below 65536 bytes.
    put16le(stream, static_cast<uint32_t>(data.size()));
    put16le(stream, static_cast<uint32_t>(~data.size() & 0xFFFF));
    stream.insert(stream.end(), data.begin(), data.end());
    // The trailing Adler-32 sums cover the uncompressed data. For 16 zero bytes, a stays 1 and b
    // reaches 16.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(stream, (b << 16) | a);
    return stream;
}

void pngChunk(Bytes &png, const char *type, const Bytes &data) {
    put32be(png, static_cast<uint32_t>(data.size()));
    // The type must have four characters. The length written above counts the data alone, while
    // the checksum covers type and data.
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put32be(png, crc32Of(typed));
}

}  // namespace

void writeDdsVolume(const std::string &path, uint32_t width, uint32_t height, uint32_t depth) {
    Bytes dds = {'D', 'D', 'S', ' '};
    put32le(dds, 124);                                 // header size
    put32le(dds, 0x1 | 0x2 | 0x4 | 0x1000 | 0x800000);  // caps, height, width, pixel format, depth
    put32le(dds, height);
    put32le(dds, width);
    put32le(dds, width * 4);  // pitch
    put32le(dds, depth);
    put32le(dds, 0);  // mipmaps
    for (int i = 0; i < 11; ++i) put32le(dds, 0);
    // Pixel format: 32-bit RGB with alpha.
    for (uint32_t value : {32u, 0x41u, 0u, 32u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0xff000000u}) {
        put32le(dds, value);
    }
    put32le(dds, 0x1000 | 0x8);  // texture, complex
    put32le(dds, 0x200000);      // volume
    for (int i = 0; i < 3; ++i) put32le(dds, 0);
    // Widening the first factor makes the whole product std::size_t, so it does not wrap at 32
    // bits.
    dds.insert(dds.end(), static_cast<std::size_t>(width) * height * depth * 4, 0x80);
    save(path, dds);
}

void writeLyingPng(const std::string &path, uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    for (unsigned char value : {8, 6, 0, 0, 0}) header.push_back(value);  // 8-bit RGBA
    pngChunk(png, "IHDR", header);
    // Chunk lengths and checksums are correct, so the lie is just the size: 16 bytes cannot fill
    // even one row of 100000 RGBA pixels.
    pngChunk(png, "IDAT", storedZlib(Bytes(16, 0)));
    pngChunk(png, "IEND", {});
    save(path, png);
}

void writeOverflowingGif(const std::string &path) {
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(gif, 65535);  // screen width
    put16le(gif, 65535);  // screen height
    for (unsigned char value : {0, 0, 0}) gif.push_back(value);
    gif.push_back(',');  // image descriptor
    for (uint32_t value : {0u, 0u, 65535u, 65535u}) put16le(gif, value);
    gif.push_back(0);
    for (unsigned char value : {0x02, 0x02, 0x44, 0x01, 0x00, 0x3B}) gif.push_back(value);
    save(path, gif);
}

void truncateFile(const std::string &path) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

void corruptFile(const std::string &path) {
    Bytes bytes = load(path);
    const std::size_t start = bytes.size() / 3;
    // At least 8 bytes are flipped, fewer if the file ends first. A 3000-byte file changes in
    // bytes 1000 to 1299.
    const std::size_t count = std::max<std::size_t>(8, bytes.size() / 10);
    for (std::size_t i = start; i < start + count && i < bytes.size(); ++i) bytes[i] ^= 0xA5;
    save(path, bytes);
}

}  // namespace vozezuva::cli::test
