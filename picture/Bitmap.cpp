/*
 * Manages the pixel memory of a bitmap and expands palette rows to RGB. Copying goes through
 * Reset, so assignment reuses the buffer under the same rule as resizing: it is replaced only when
 * the new picture needs more than capacity_.
 */
#include "picture/Bitmap.h"

#include <cstring>
#include <new>

#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"

namespace kestrova {

void Bitmap::Reset(int width, int height, PixelFormat format) {
    const size_t bytes_per_pixel = format == PixelFormat::Rgb24 ? 3 : 1;
    const uint64_t needed = SaturatingProduct(
        SaturatingProduct(static_cast<uint64_t>(width), static_cast<uint64_t>(height)),
        bytes_per_pixel);
    if (needed > capacity_) {
        EnsureMemoryFor(needed);
        if (needed > SIZE_MAX) throw KestrovaError(kOutOfSystemResources);
        // The old buffer goes first, so the two never take up memory together. capacity_ drops to
        // 0 with it, so after a failed allocation a later Reset allocates again instead of relying
        // on a null buffer.
        pixels_.reset();
        capacity_ = 0;
        // Default-initialised: every user fills all pixels, so no time is spent zeroing them.
        pixels_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(needed)]);
        if (!pixels_) throw KestrovaError(kOutOfSystemResources);
        capacity_ = static_cast<size_t>(needed);
    }
    width_ = width;
    height_ = height;
    format_ = format;
    // Indexed8 keeps the earlier palette, so the caller has to replace it.
    if (format == PixelFormat::Rgb24) palette_.clear();
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this == &other) return *this;
    Reset(other.width_, other.height_, other.format_);
    const size_t bytes = other.RowBytes() * static_cast<size_t>(other.height_);
    // An empty source may have no buffer at all, and memcpy must not be given a null pointer.
    if (bytes > 0) std::memcpy(pixels_.get(), other.pixels_.get(), bytes);
    palette_ = other.palette_;
    return *this;
}

void ExpandIndexedRow(const uint8_t* indices, const std::vector<PaletteEntry>& palette,
                      uint8_t* rgb, int width) {
    const size_t palette_size = palette.size();
    for (int x = 0; x < width; ++x) {
        const size_t index = indices[x];
        // With 16 palette entries, indices 0 to 15 are looked up and 16 to 255 turn black.
        if (index < palette_size) {
            rgb[3 * x + 0] = palette[index][0];
            rgb[3 * x + 1] = palette[index][1];
            rgb[3 * x + 2] = palette[index][2];
        } else {
            rgb[3 * x + 0] = rgb[3 * x + 1] = rgb[3 * x + 2] = 0;
        }
    }
}

}  // namespace kestrova
