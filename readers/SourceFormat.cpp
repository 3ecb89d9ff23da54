#include "readers/SourceFormat.h"

#include <cstdio>
#include <cstring>

namespace kestrova {

namespace {

bool StartsWith(const uint8_t* bytes, size_t size, const char* signature, size_t length,
                size_t at = 0) {
    return size >= at + length && std::memcmp(bytes + at, signature, length) == 0;
}

// An ISO base media file whose major or compatible brands name a HEIF still picture: HEIC
// (HEVC) or AVIF (AV1), as libheif reads them.
bool IsHeif(const uint8_t* bytes, size_t size) {
    if (!StartsWith(bytes, size, "ftyp", 4, 4)) return false;
    const size_t box =
        size_t{bytes[0]} << 24 | size_t{bytes[1]} << 16 | size_t{bytes[2]} << 8 | size_t{bytes[3]};
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                          "hevx", "mif1", "msf1", "avif", "avis"};
    // The major brand at 8, the minor version at 12, then compatible brands to the box's end.
    for (size_t at = 8; at + 4 <= box && at + 4 <= size; at += at == 8 ? 8 : 4) {
        for (const char* brand : kBrands) {
            if (std::memcmp(bytes + at, brand, 4) == 0) return true;
        }
    }
    return false;
}

}  // namespace

SourceFormat DetectSourceFormat(const uint8_t* bytes, size_t size) {
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return SourceFormat::Jpeg;
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return SourceFormat::Png;
    if (StartsWith(bytes, size, "RIFF", 4) && StartsWith(bytes, size, "WEBP", 4, 8)) {
        return SourceFormat::WebP;
    }
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
        StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4)) {
        return SourceFormat::Tiff;
    }
    if (IsHeif(bytes, size)) return SourceFormat::Heif;
    return SourceFormat::Unknown;
}

std::string UnreadablePictureMessage(const uint8_t* bytes, size_t size) {
    std::string message = "not a picture kestrova-batch reads";
    if (size == 0) return message + " (empty file)";
    message += " (starts with";
    for (size_t i = 0; i < size && i < 2; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X", bytes[i]);
        message += hex;
    }
    return message + ")";
}

}  // namespace kestrova
