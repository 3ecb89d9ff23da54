/*
 * Walks a JPEG stream segment by segment using marker codes and lengths, without decoding
 * anything. MetadataMarkers copies out the segments whose kind, told from marker code and payload
 * signature, is in the caller's mask. FirstScanOffset follows the same walk but only looks for the
 * byte after the first scan header.
 */
#include "conversion/JpegMarkers.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrova {

namespace {

bool StartsWith(const std::vector<uint8_t>& payload, std::string_view signature) {
    return payload.size() >= signature.size() &&
           std::memcmp(payload.data(), signature.data(), signature.size()) == 0;
}

// The kind of a segment, or 0 for one that is not metadata we carry.
unsigned KindOf(const JpegMarker& marker) {
    using namespace std::string_view_literals;
    switch (marker.code) {
        case 0xE1:
            // The sv literals count their embedded NULs, so this compares six bytes; as a plain C
            // string the signature would end at "Exif".
            if (StartsWith(marker.payload, "Exif\0\0"sv)) return kMetadataExif;
            if (StartsWith(marker.payload, "http://ns.adobe.com/xap/1.0/\0"sv) ||
                StartsWith(marker.payload, "http://ns.adobe.com/xmp/extension/\0"sv)) {
                return kMetadataXmp;
            }
            return 0;
        case 0xE2: return StartsWith(marker.payload, "ICC_PROFILE\0"sv) ? kMetadataIcc : 0u;
        case 0xED: return StartsWith(marker.payload, "Photoshop 3.0\0"sv) ? kMetadataIptc : 0u;
        case 0xFE: return kMetadataComment;
        default: return 0;
    }
}

}  // namespace

bool IsExifMarker(const JpegMarker& marker) { return KindOf(marker) == kMetadataExif; }

std::vector<JpegMarker> MetadataMarkers(const std::vector<uint8_t>& s, unsigned kinds) {
    std::vector<JpegMarker> found;
    if (s.size() < 4 || s[0] != 0xFF || s[1] != 0xD8) return found;
    size_t i = 2;
    while (i + 4 <= s.size()) {
        if (s[i] != 0xFF) return found;  // not a marker where one must be: stop reading
        if (s[i + 1] == 0xFF) {          // fill byte
            ++i;
            continue;
        }
        const int code = s[i + 1];
        if (code == 0xDA || code == 0xD9) return found;        // the first scan, or the end
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // segments without a length
            i += 2;
            continue;
        }
        // Big-endian, and it counts its own two bytes but not the marker: 00 10 means 16, so 14
        // payload bytes, with the next marker at i + 18.
        const size_t length = size_t(s[i + 2]) << 8 | s[i + 3];
        // A segment running past the data is dropped, while those found before it are still
        // returned.
        if (length < 2 || i + 2 + length > s.size()) return found;
        JpegMarker marker;
        marker.code = code;
        marker.payload.assign(s.begin() + static_cast<std::ptrdiff_t>(i + 4),
                              s.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        // An unrecognised segment has kind 0, which no mask matches.
        if ((KindOf(marker) & kinds) != 0) found.push_back(std::move(marker));
        i += 2 + length;
    }
    return found;
}

// Returns 0 when the bytes run out before the scan header is complete, and SIZE_MAX when a byte
// breaks the expected structure, so callers must test for both before using the offset.
size_t FirstScanOffset(const uint8_t* s, size_t size) {
    if (size < 2) return 0;
    if (s[0] != 0xFF || s[1] != 0xD8) return SIZE_MAX;
    size_t i = 2;
    while (i + 4 <= size) {
        if (s[i] != 0xFF) return SIZE_MAX;
        if (s[i + 1] == 0xFF) {
            ++i;
            continue;
        }
        const int code = s[i + 1];
        if (code == 0xD9) return SIZE_MAX;                     // ends before any scan
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // segments without a length
            i += 2;
            continue;
        }
        const size_t length = size_t(s[i + 2]) << 8 | s[i + 3];
        if (length < 2) return SIZE_MAX;
        if (code == 0xDA) return i + 2 + length <= size ? i + 2 + length : 0;
        // This may step past the end of the data; the loop condition then fails and the result is
        // 0.
        i += 2 + length;
    }
    return 0;
}

}  // namespace kestrova
