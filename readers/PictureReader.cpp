/*
 * Joins format readers to the rest of the conversion at both ends: it picks a reader for bytes
 * held in memory, packs colour profiles and EXIF into JPEG marker segments, and passes decoded
 * rows to a sink as RGB. The metadata functions append to the caller's list and silently add
 * nothing when a block cannot fit. Readers call HandRow once a row is decoded, and it blends
 * through CompositeRow when the row carries alpha.
 */
#include "readers/PictureReader.h"

#include <algorithm>
#include <cstring>

#include "core/KestrovaError.h"
#include "readers/FormatReaders.h"

namespace kestrova {

std::unique_ptr<PictureReader> OpenPictureReader(SourceFormat format, std::vector<uint8_t> bytes,
                                                 RgbColour background) {
    switch (format) {
        case SourceFormat::Png: return OpenPngReader(std::move(bytes), background);
        case SourceFormat::WebP: return OpenWebpReader(std::move(bytes), background);
        case SourceFormat::Heif: return OpenHeifReader(std::move(bytes), background);
        case SourceFormat::Tiff: return OpenTiffReader(std::move(bytes), background);
        case SourceFormat::Jpeg:
        case SourceFormat::Unknown: break;
    }
    throw KestrovaError(UnreadablePictureMessage(bytes.data(), bytes.size()));
}

void AddIccProfile(const uint8_t* profile, size_t size, std::vector<JpegMarker>& metadata) {
    // APP2 segments hold at most 65519 bytes of profile after the 14-byte chunk header, and a
    // profile has at most 255 of them.
    constexpr size_t kChunk = 65519;
    // Rounds up: a profile of 100000 bytes gives 2 chunks, of 65519 and 34481 bytes. The count
    // goes into one byte of each header, hence the limit of 255.
    const size_t chunks = (size + kChunk - 1) / kChunk;
    if (size == 0 || chunks > 255) return;
    for (size_t i = 0; i < chunks; ++i) {
        JpegMarker marker;
        marker.code = 0xE2;
        static const char kSignature[] = "ICC_PROFILE";
        marker.payload.assign(kSignature, kSignature + sizeof kSignature);  // with its NUL
        marker.payload.push_back(static_cast<uint8_t>(i + 1));
        marker.payload.push_back(static_cast<uint8_t>(chunks));
        const size_t begin = i * kChunk;
        const size_t end = std::min(size, begin + kChunk);
        marker.payload.insert(marker.payload.end(), profile + begin, profile + end);
        metadata.push_back(std::move(marker));
    }
}

void AddExif(const uint8_t* tiff, size_t size, std::vector<JpegMarker>& metadata) {
    static const char kPrefix[] = "Exif\0";  // "Exif" and two NULs
    constexpr size_t kPrefixSize = 6;
    // Some writers keep JPEG's prefix in other formats too.
    if (size >= kPrefixSize && std::equal(tiff, tiff + kPrefixSize, kPrefix)) {
        tiff += kPrefixSize;
        size -= kPrefixSize;
    }
    // Checked after the prefix is stripped, so a block holding little more than the prefix is
    // dropped too.
    if (size < 8 || size > 65533 - kPrefixSize) return;  // no TIFF header, or too large for APP1
    JpegMarker marker;
    marker.code = 0xE1;
    marker.payload.assign(kPrefix, kPrefix + kPrefixSize);
    marker.payload.insert(marker.payload.end(), tiff, tiff + size);
    metadata.push_back(std::move(marker));
}

void CompositeRow(const uint8_t* rgba, uint8_t* rgb, int width, RgbColour background) {
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned alpha = rgba[3];
        for (int c = 0; c < 3; ++c) {
            // Alpha is straight, not premultiplied, and 127 rounds to nearest: 200 at alpha 128
            // over 255 gives (25600 + 32385 + 127) / 255 = 227.
            rgb[c] =
                static_cast<uint8_t>((rgba[c] * alpha + background[c] * (255 - alpha) + 127) / 255);
        }
    }
}

void HandRow(DecodedRowSink& sink, int y, const uint8_t* row, int width, bool alpha,
             RgbColour background) {
    uint8_t* out = sink.RowBuffer(y);
    if (alpha) {
        CompositeRow(row, out, width, background);
    } else if (row != out) {
        std::memcpy(out, row, static_cast<size_t>(width) * 3);
    }
    // A count of finished rows, not an index: row 0 reports 1.
    sink.RowsDone(y + 1);
}

}  // namespace kestrova
