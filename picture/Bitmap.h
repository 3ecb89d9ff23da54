#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrova {

enum class PixelFormat { Rgb24, Indexed8 };

using PaletteEntry = std::array<uint8_t, 3>;  // red, green, blue

// A picture in memory, rows top to bottom, tightly packed: 3 bytes a pixel (red, green, blue)
// or 1 byte a pixel indexing the palette. The pixel memory keeps its capacity when the bitmap
// is resized or assigned, so one bitmap serves a whole run without fresh allocations.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(const Bitmap& other) { *this = other; }
    Bitmap& operator=(const Bitmap& other);

    // Gives the bitmap a size and format; pixel content is undefined afterwards. Raises
    // "Out of system resources" when the memory cannot be had. Negative sizes are refused by
    // callers before they get here.
    void Reset(int width, int height, PixelFormat format);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat Format() const { return format_; }
    size_t BytesPerPixel() const { return format_ == PixelFormat::Rgb24 ? 3 : 1; }
    size_t RowBytes() const { return static_cast<size_t>(width_) * BytesPerPixel(); }

    uint8_t* Row(int y) { return pixels_.get() + static_cast<size_t>(y) * RowBytes(); }
    const uint8_t* Row(int y) const { return pixels_.get() + static_cast<size_t>(y) * RowBytes(); }

    std::vector<PaletteEntry>& Palette() { return palette_; }
    const std::vector<PaletteEntry>& Palette() const { return palette_; }

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::Rgb24;
    std::unique_ptr<uint8_t[]> pixels_;
    size_t capacity_ = 0;
    std::vector<PaletteEntry> palette_;
};

// An 8-bit indexed row as 24-bit RGB: each byte read through the palette; an index past the
// palette's end gives black.
void ExpandIndexedRow(const uint8_t* indices, const std::vector<PaletteEntry>& palette,
                      uint8_t* rgb, int width);

}  // namespace kestrova
