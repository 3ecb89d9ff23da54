/*
 * Turns a picture, with or without a separate alpha picture, into the pixel layout writers take,
 * then calls the writer that the format table names. Premultiplied colours are divided by their
 * alpha first; a fully opaque picture goes out as plain RGB without a copy.
 */
#include "writers/PictureWriters.h"

#include <algorithm>

#include "core/KestrovaError.h"

namespace kestrova {

int DefaultQuality(OutputFormat format) { return FactsOf(format).default_quality; }

namespace {

// RGBA from premultiplied colours and their alpha, rounded; empty when every pixel is opaque.
std::vector<uint8_t> UnpremultipliedRgba(const Bitmap& picture, const Bitmap& alpha) {
    const int width = picture.Width(), height = picture.Height();
    // Scanning ends after the first row holding a pixel below 255.
    bool opaque = true;
    for (int y = 0; y < height && opaque; ++y) {
        const uint8_t* a = alpha.Row(y);
        for (int x = 0; x < width; ++x) opaque = opaque && a[3 * x] == 255;
    }
    // At alpha 255 premultiplied and plain colours are equal, so the original rows can serve.
    if (opaque) return {};
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* colour = picture.Row(y);
        const uint8_t* a = alpha.Row(y);
        uint8_t* out = &rgba[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x, colour += 3, out += 4) {
            const unsigned level = a[3 * x];
            // Adding half the alpha rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) /
            // 128 = 128. Alpha 0 is handled apart, avoiding a division by zero.
            for (int c = 0; c < 3; ++c) {
                // A resample's overshoot can leave colour above its alpha: clipped.
                out[c] = level == 0
                             ? 0
                             : uint8_t(std::min(255u, (colour[c] * 255u + level / 2) / level));
            }
            out[3] = uint8_t(level);
        }
    }
    return rgba;
}

}  // namespace

void WritePicture(OutputFormat format, const Bitmap& picture, const Bitmap* alpha,
                  const WriterSettings& settings, const PictureMetadata& metadata,
                  std::vector<uint8_t>& out) {
    // Declared out here because `pixels` may point into it until the writer returns.
    std::vector<uint8_t> rgba;
    if (alpha != nullptr) rgba = UnpremultipliedRgba(picture, *alpha);
    WriterPixels pixels{picture.Width(), picture.Height(), false, picture.Row(0),
                        picture.RowBytes()};
    if (!rgba.empty())
        pixels = {picture.Width(), picture.Height(), true, rgba.data(),
                  size_t(picture.Width()) * 4};
    FactsOf(format).write(pixels, settings, metadata, out);
}

}  // namespace kestrova
