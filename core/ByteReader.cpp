/*
 * Decodes numbers and hands out views into a block it does not own, which must outlive them; the
 * cursor reads lean on the range checks of the reads at a place.
 */
#include "core/ByteReader.h"

#include <algorithm>

namespace kestrova {

std::optional<uint64_t> ByteReader::Number(uint64_t at, unsigned bytes) const {
    if (bytes == 0 || bytes > 8 || !Has(at, bytes)) return std::nullopt;
    const uint8_t* p = data_ + at;
    uint64_t value = 0;
    for (unsigned k = 0; k < bytes; ++k) {
        // The most significant byte is taken first in either order: bytes 12 34 give 0x1234 for
        // Big, 0x3412 for Little.
        const uint64_t byte = p[order_ == ByteOrder::Big ? k : bytes - 1 - k];
        value = value << 8 | byte;
    }
    return value;
}

std::optional<std::string_view> ByteReader::Text(uint64_t at, uint64_t count) const {
    if (!Has(at, count)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(data_ + at), count);
}

ByteReader ByteReader::Part(uint64_t at, uint64_t count) const {
    if (at >= size_) return ByteReader(nullptr, 0, order_);
    // The subtraction cannot wrap, since at is below size_ here; the part's own cursor starts at
    // 0.
    return ByteReader(data_ + at, static_cast<size_t>(std::min(count, size_ - at)), order_);
}

bool ByteReader::Seek(uint64_t at) {
    if (at > size_) return false;
    position_ = at;
    return true;
}

std::optional<uint64_t> ByteReader::NextNumber(unsigned bytes) {
    const std::optional<uint64_t> value = Number(position_, bytes);
    if (value) position_ += bytes;
    return value;
}

const uint8_t* ByteReader::NextBytes(uint64_t count) {
    const uint8_t* bytes = Bytes(position_, count);
    if (bytes != nullptr) position_ += count;
    return bytes;
}

}  // namespace kestrova
