#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/Bitmap.h"
#include "conversion/JpegMarkers.h"

namespace kestrova {

// Thin layer over libjpeg (interface version 62). Every function creates its codec object,
// releases it before returning, also on failure, and raises KestrovaError "JPEG error #<code>"
// for a fatal library error. Warnings and trace output are dropped.

struct JpegHeader {
    int width = 0;
    int height = 0;
    bool progressive = false;  // more than one scan
};

// Reads the markers up to the first scan.
JpegHeader ReadJpegHeader(const uint8_t* data, size_t size);

// Receives a decoded picture row by row, top to bottom.
class DecodedRowSink {
public:
    virtual ~DecodedRowSink() = default;
    // Once the output size is known: RGB 24-bit, or 8-bit indexed with `palette`.
    virtual void Start(int width, int height, PixelFormat format,
                       const std::vector<PaletteEntry>& palette) = 0;
    // Where row y is to be written; rows of one call of RowsDone are at most 16 apart.
    virtual uint8_t* RowBuffer(int y) = 0;
    // Every row before `end` is complete.
    virtual void RowsDone(int end) = 0;
};

// Decodes at full size with block smoothing, the float inverse DCT and fancy upsampling; rows
// go straight into `picture`. One-component streams are quantised in one pass to 236 grey
// levels (8-bit indexed with a grey palette); three-component streams give 24-bit RGB; CMYK and
// YCCK streams are converted to RGB as Adobe writes them (inverted). Other component counts are
// refused. Empty data fails with the library's "input empty" code (42).
// Memory is asked for the whole picture before decoding, whatever the sink keeps.
void DecodeJpeg(const uint8_t* data, size_t size, Bitmap& picture);
void DecodeJpeg(const uint8_t* data, size_t size, DecodedRowSink& sink);

// Encodes a non-empty picture as a new JFIF stream: library defaults, the float forward DCT,
// jpeg_set_quality(quality, baseline forced) and, when asked, the simple progression; `markers`
// follow the JFIF APP0 marker in their order. `out` is replaced by the stream; its capacity is
// kept.
void EncodeJpeg(const Bitmap& picture, int quality, bool progressive,
                const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out);

}  // namespace kestrova
