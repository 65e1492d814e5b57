// Reads a fuzzer's input as a sequence of choices. Every read succeeds: past the
// end of the input it yields zeros and empty texts, so any input, however short,
// is a complete run of the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vozezuva::fuzz {

class FuzzBytes {
public:
    FuzzBytes(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }
    std::size_t remaining() const { return size_; }

    uint8_t byte() {
        if (size_ == 0) return 0;
        const uint8_t value = *data_;
        ++data_;
        --size_;
        return value;
    }

    bool flag() { return (byte() & 1) != 0; }

    // The raw bytes of a trivially copyable value, little end first.
    template <typename T>
    T raw() {
        unsigned char bytes[sizeof(T)] = {};
        const std::size_t taken = size_ < sizeof(T) ? size_ : sizeof(T);
        std::memcpy(bytes, data_, taken);
        data_ += taken;
        size_ -= taken;
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // A value in [low, high], both within int64 and low <= high.
    int64_t inRange(int64_t low, int64_t high) {
        const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
        const uint64_t draw = raw<uint64_t>();
        const uint64_t offset = span == UINT64_MAX ? draw : draw % (span + 1);
        return static_cast<int64_t>(static_cast<uint64_t>(low) + offset);
    }

    // A text of at most `maxLength` bytes: a length byte, then the bytes.
    std::string text(std::size_t maxLength) {
        std::size_t length = byte();
        if (length > maxLength) length = maxLength;
        if (length > size_) length = size_;
        std::string result(reinterpret_cast<const char *>(data_), length);
        data_ += length;
        size_ -= length;
        return result;
    }

    std::string rest() {
        std::string result(reinterpret_cast<const char *>(data_), size_);
        data_ += size_;
        size_ = 0;
        return result;
    }

private:
    const uint8_t *data_;
    std::size_t size_;
};

}  // namespace vozezuva::fuzz
