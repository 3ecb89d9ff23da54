#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

enum class ByteOrder { Big, Little };

// Whether the `size` bytes at `bytes` hold `signature` from `at` on.
inline bool BytesStartWith(const uint8_t* bytes, size_t size, std::string_view signature,
                           size_t at = 0) {
    return size >= at && size - at >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes + at,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The one way the parsers we write ourselves read a file's bytes: a block of bytes read at
// 64-bit places, every read checked against the block's end, so that an offset or a count taken
// from a file can make a read fail but never reach past the block. Reads at a place leave the
// cursor alone; the Next... reads move it past what they read, and only when they succeed.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size, ByteOrder order = ByteOrder::Big)
        : data_(data), size_(size), order_(order) {}
    explicit ByteReader(const std::vector<uint8_t>& bytes, ByteOrder order = ByteOrder::Big)
        : ByteReader(bytes.data(), bytes.size(), order) {}

    uint64_t Size() const { return size_; }
    ByteOrder Order() const { return order_; }
    void SetOrder(ByteOrder order) { order_ = order; }

    // Whether `count` bytes from `at` lie in the block; no sum here can wrap.
    bool Has(uint64_t at, uint64_t count) const { return at <= size_ && count <= size_ - at; }

    // An unsigned number of 1 to 8 bytes in the block's byte order; nothing past the end.
    std::optional<uint64_t> Number(uint64_t at, unsigned bytes) const;
    // `count` bytes from `at`, or nothing past the end.
    std::optional<std::string_view> Text(uint64_t at, uint64_t count) const;
    const uint8_t* Bytes(uint64_t at, uint64_t count) const {
        return Has(at, count) ? data_ + at : nullptr;
    }
    // The part from `at` on of `count` bytes, cut at the block's end (empty past it).
    ByteReader Part(uint64_t at, uint64_t count) const;

    // The cursor.
    uint64_t Position() const { return position_; }
    uint64_t Remaining() const { return size_ - position_; }
    bool AtEnd() const { return position_ == size_; }
    // Moves the cursor to `at`; false, and the cursor left, past the end.
    bool Seek(uint64_t at);
    bool Skip(uint64_t count) { return count <= Remaining() && Seek(position_ + count); }
    std::optional<uint64_t> NextNumber(unsigned bytes);
    // A byte, or -1 at the end.
    int NextByte() { return position_ < size_ ? data_[position_++] : -1; }
    const uint8_t* NextBytes(uint64_t count);

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    ByteOrder order_ = ByteOrder::Big;
    uint64_t position_ = 0;
};

// A row of pixels written only inside its bounds: a column taken from a file can make a write
// be dropped but never land outside the row. Columns are 64 bits, so that adding up counts from
// a file cannot wrap round to a column inside the row.
class BoundedRow {
public:
    BoundedRow(uint8_t* row, uint64_t width, unsigned channels)
        : row_(row), width_(width), channels_(channels) {}
    uint64_t Width() const { return width_; }
    // The pixel at `x`, or nothing outside the row.
    uint8_t* Pixel(uint64_t x) const {
        return row_ != nullptr && x < width_ ? row_ + x * channels_ : nullptr;
    }

private:
    uint8_t* row_;
    uint64_t width_;
    unsigned channels_;
};

}  // namespace kestrova
