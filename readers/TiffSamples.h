#pragma once

// What libtiff's RGBA interface does not read: samples of 32 bits (floating point, 0 to 1, or
// whole numbers) and CMYK to be converted through its profile. Rows are read as stored, from
// strips or tiles, and made 8-bit here.

#include <tiffio.h>

#include <cstdint>
#include <vector>

namespace kestrova {

// How a page's samples are read.
enum class TiffSamples {
    ThroughLibrary,  // libtiff's RGBA interface
    Float32,         // grey or RGB, with or without alpha, floating point
    Whole32,         // the same as unsigned 32-bit whole numbers
    Signed,          // the same as signed whole numbers of 8, 16 or 32 bits
    Cmyk8,           // four 8-bit inks, as stored (0: none)
    Cmyk16,          // four 16-bit inks, made 8-bit, then as Cmyk8
};

// The way to read the current page; Cmyk8 only when `cmyk_as_stored` is asked for (16-bit
// CMYK always: the library's RGBA interface does not read it).
TiffSamples TiffSamplesOf(TIFF* tiff, bool cmyk_as_stored);

// The page's rows in order, each as stored (interleaved samples), from its strips or tiles.
class StoredTiffRows {
public:
    explicit StoredTiffRows(TIFF* tiff);
    // Row y, y rising by one from 0 each call; nullptr when the library fails.
    const uint8_t* Next(int y);
    // What one holds besides the library's buffers.
    static uint64_t BufferBytes(TIFF* tiff);

private:
    TIFF* tiff_;
    bool tiled_;
    uint32_t width_ = 0, tile_width_ = 0, tile_length_ = 0;
    size_t row_bytes_;
    std::vector<uint8_t> band_;  // a row, or a row of tiles
    std::vector<uint8_t> tile_;
    int band_top_ = -1;
};

// A row of samples of `bits` (`samples` a pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and
// alpha) as 8-bit RGBA, alpha unassociated. Floating-point samples are taken from 0 to 1; signed
// ones are shifted into the unsigned range (-32768 to 32767 as 0 to 65535). Returns whether a
// sample lay outside its range (it is clipped).
bool SamplesToRgba(const uint8_t* stored, TiffSamples kind, int samples, int bits,
                   bool associated_alpha, int width, uint8_t* rgba);

}  // namespace kestrova
