#pragma once

#include <cstdint>
#include <vector>

#include "jpeg/EncoderSettings.h"
#include "picture/Bitmap.h"
#include "picture/PictureMetadata.h"
#include "writers/OutputFormat.h"

namespace kestrova {

// How a picture is written.
struct WriterSettings {
    int quality = 0;        // 0 to 100 on the encoder's own scale; lossy formats only
    bool lossless = false;  // WebP's lossless coding, AVIF's lossless mode
    // 0 (fastest) to 9 (smallest) onto the encoder's own scale, or -1 for its default here:
    // WebP's method 4, AVIF's speed 7, PNG's zlib level 6.
    int effort = -1;
    // JPEG's own: progressive encoding, chroma sampling and Huffman tables (its quality is
    // `quality`).
    EncoderSettings jpeg;
};

// The quality a lossy format is written with when none is given: about the look of JPEG at 90.
int DefaultQuality(OutputFormat format);

// The pixels a writer takes: 24-bit RGB, or RGBA (not premultiplied) interleaved.
struct WriterPixels {
    int width = 0;
    int height = 0;
    bool alpha = false;
    const uint8_t* pixels = nullptr;  // rows one after another, `stride` bytes apart
    size_t stride = 0;
};

// Encodes a whole 24-bit RGB picture in `format` into `out` through the format's writer (the
// output-format table's), with the kept metadata in the format's own places. With `alpha`
// (the alpha of each pixel in all three channels, as the resampler makes it), `picture`'s
// colours are premultiplied and the output keeps its transparency, unless every pixel is
// opaque. Raises KestrovaError with the encoder's words when it fails.
void WritePicture(OutputFormat format, const Bitmap& picture, const Bitmap* alpha,
                  const WriterSettings& settings, const PictureMetadata& metadata,
                  std::vector<uint8_t>& out);

// One writer per format, each in a file of its own: the EXIF (its TIFF structure), ICC profile
// and XMP of `metadata` in the container's own places (JPEG also keeps IPTC and comments).
void WriteJpeg(const WriterPixels& pixels, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WriteWebp(const WriterPixels& pixels, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WriteAvif(const WriterPixels& pixels, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WritePng(const WriterPixels& pixels, const WriterSettings& settings,
              const PictureMetadata& metadata, std::vector<uint8_t>& out);
void WriteJxl(const WriterPixels& pixels, const WriterSettings& settings,
              const PictureMetadata& metadata, std::vector<uint8_t>& out);

// A JPEG file's coefficients stored as they are in JPEG XL, with what rebuilds the file around
// them: decoded back to JPEG, the very same bytes, which is checked. False, writing nothing of
// use, for a JPEG whose form JPEG XL cannot hold or that it would not give back byte for byte.
bool WriteJxlOfJpeg(const std::vector<uint8_t>& jpeg, const WriterSettings& settings,
                    std::vector<uint8_t>& out);

// JPEG XL's distance for a quality from 0 to 100, as libjxl's own tools map it: 1.0 (visually
// lossless) at 90, 0 (lossless) at 100.
float JxlDistanceOfQuality(int quality);

}  // namespace kestrova
