/*
 * Reads and patches single tags of the TIFF structure in an EXIF payload, without moving or
 * resizing anything. The header gives the byte order and the first IFD, where the orientation is
 * looked up; the pixel dimensions sit in a second IFD, reached through a pointer entry of the
 * first. Offsets found in the data go through one bounds check, so a bad one ends as an absent
 * value.
 */
#include "conversion/ExifBlock.h"

#include <cstddef>
#include <optional>

namespace kestrova {

namespace {

constexpr size_t kTiffStart = 6;  // after "Exif\0\0"
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifIfdTag = 0x8769;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// Bounds-checked reading and writing of the TIFF structure in its byte order.
class Tiff {
public:
    explicit Tiff(std::vector<uint8_t>& payload) : p_(payload) {
        if (p_.size() < kTiffStart + 8) return;
        const uint8_t a = p_[kTiffStart], b = p_[kTiffStart + 1];
        if (a == 'I' && b == 'I') {
            little_ = true;
        } else if (!(a == 'M' && b == 'M')) {
            return;
        }
        // The byte order must be settled first, since this read depends on it: 42 is stored as 2A
        // 00 after "II" and as 00 2A after "MM".
        valid_ = Read16(2) == 42;
    }
    bool Valid() const { return valid_; }

    // Offsets are from the TIFF header, as EXIF counts them.
    std::optional<uint32_t> Read(size_t offset, size_t bytes) const {
        if (p_.size() < kTiffStart) return std::nullopt;
        const size_t available = p_.size() - kTiffStart;
        // Subtracting from `available` instead of adding `offset + bytes` means a huge offset
        // cannot wrap around and pass.
        if (offset > available || bytes > available - offset) return std::nullopt;
        uint32_t value = 0;
        for (size_t k = 0; k < bytes; ++k) {
            const uint32_t byte = p_[kTiffStart + offset + k];
            value |= little_ ? byte << (8 * k) : byte << (8 * (bytes - 1 - k));
        }
        return value;
    }
    uint32_t Read16(size_t offset) const { return Read(offset, 2).value_or(0); }
    void Write(size_t offset, size_t bytes, uint32_t value) {
        // The read serves as the bounds check, so a value that does not fit whole is not written
        // in part.
        if (!Read(offset, bytes)) return;
        for (size_t k = 0; k < bytes; ++k) {
            const size_t shift = little_ ? 8 * k : 8 * (bytes - 1 - k);
            p_[kTiffStart + offset + k] = static_cast<uint8_t>(value >> shift);
        }
    }

    // The offset of the 12-byte entry of `tag` in the IFD at `ifd`, if there is one.
    std::optional<size_t> Entry(size_t ifd, uint16_t tag) const {
        const std::optional<uint32_t> count = Read(ifd, 2);
        if (!count) return std::nullopt;
        for (uint32_t n = 0; n < *count; ++n) {
            // Entries follow the two-byte count: in an IFD at 8, entry 2 is at 8 + 2 + 24 = 34.
            const size_t entry = ifd + 2 + 12 * size_t(n);
            const std::optional<uint32_t> entry_tag = Read(entry, 2);
            // A count larger than the payload can hold ends the walk here.
            if (!entry_tag) return std::nullopt;
            if (*entry_tag == tag) return entry;
        }
        return std::nullopt;
    }
    // A one-value SHORT or LONG entry's type, when the entry has that form.
    std::optional<uint16_t> ScalarType(size_t entry) const {
        // A single SHORT or LONG is held in the entry itself, at +8, so it can be overwritten in
        // place.
        const uint32_t type = Read16(entry + 2);
        if ((type != kShort && type != kLong) || Read(entry + 4, 4).value_or(0) != 1) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(type);
    }
    size_t FirstIfd() const { return Read(4, 4).value_or(0); }

private:
    std::vector<uint8_t>& p_;
    bool little_ = false;
    bool valid_ = false;
};

void WriteScalar(Tiff& tiff, size_t entry, uint32_t value) {
    const std::optional<uint16_t> type = tiff.ScalarType(entry);
    if (!type) return;
    if (*type == kShort) {
        // A larger value keeps the old one: 70000 cut to 16 bits would read as 4464.
        if (value <= 0xFFFF) tiff.Write(entry + 8, 2, value);
    } else {
        tiff.Write(entry + 8, 4, value);
    }
}

}  // namespace

int ExifOrientation(const std::vector<uint8_t>& app1_payload) {
    std::vector<uint8_t> payload = app1_payload;  // Tiff writes through; reading only here
    const Tiff tiff(payload);
    if (!tiff.Valid()) return 1;
    const std::optional<size_t> entry = tiff.Entry(tiff.FirstIfd(), kOrientationTag);
    if (!entry || tiff.Read16(*entry + 2) != kShort || tiff.Read(*entry + 4, 4) != 1u) return 1;
    const uint32_t orientation = tiff.Read16(*entry + 8);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
}

void MarkExifUpright(std::vector<uint8_t>& app1_payload, int width, int height) {
    Tiff tiff(app1_payload);
    if (!tiff.Valid()) return;
    const size_t first = tiff.FirstIfd();
    if (const std::optional<size_t> entry = tiff.Entry(first, kOrientationTag)) {
        WriteScalar(tiff, *entry, 1);
    }
    const std::optional<size_t> exif_pointer = tiff.Entry(first, kExifIfdTag);
    // The orientation is already written by now, so a block without this IFD is still marked
    // upright.
    if (!exif_pointer) return;
    const std::optional<uint32_t> exif_ifd = tiff.Read(*exif_pointer + 8, 4);
    if (!exif_ifd) return;
    if (const std::optional<size_t> x = tiff.Entry(*exif_ifd, kPixelXDimensionTag)) {
        WriteScalar(tiff, *x, static_cast<uint32_t>(width));
    }
    if (const std::optional<size_t> y = tiff.Entry(*exif_ifd, kPixelYDimensionTag)) {
        WriteScalar(tiff, *y, static_cast<uint32_t>(height));
    }
}

}  // namespace kestrova
