#pragma once

#include <cstdint>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/PictureMetadata.h"
#include "writers/OutputFormat.h"

namespace kestrova {

// How a picture is written in a format besides JPEG.
struct WriterSettings {
    int quality = 0;        // 0 to 100 on the encoder's own scale; lossy formats only
    bool lossless = false;  // WebP's lossless coding, AVIF's lossless mode
    // 0 (fastest) to 9 (smallest) onto the encoder's own scale, or -1 for its default here:
    // WebP's method 4, AVIF's speed 6, PNG's zlib level 6.
    int effort = -1;
};

// The quality a lossy format is written with when none is given: about the look of JPEG at 90.
int DefaultQuality(OutputFormat format);

// Encodes a whole 24-bit RGB picture in `format` (not JPEG) into `out`, with the EXIF (its TIFF
// structure), ICC profile and XMP of `metadata` in the container's own places. Raises
// KestrovaError with the encoder's words when it fails.
void WritePicture(OutputFormat format, const Bitmap& picture, const WriterSettings& settings,
                  const PictureMetadata& metadata, std::vector<uint8_t>& out);

// One writer per format.
void WriteWebp(const Bitmap& picture, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WriteAvif(const Bitmap& picture, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WritePng(const Bitmap& picture, const WriterSettings& settings,
              const PictureMetadata& metadata, std::vector<uint8_t>& out);

}  // namespace kestrova
