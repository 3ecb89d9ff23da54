#pragma once

#include <cstdint>
#include <vector>

#include "picture/Bitmap.h"

namespace kestrova {

// The side of a picture decoded at `eighths` / 8 of its size: rounded up, as libjpeg rounds
// its M/8 sizes.
inline int64_t ScaledSide(int side, int eighths) { return (int64_t{side} * eighths + 7) / 8; }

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
    // Before Start: the scale, in eighths (1 to 8), the picture of this full size is to be
    // decoded at; Start then gets the decoded size. 8 decodes it at its full size.
    virtual int ShrinkOnLoadEighths(int /*width*/, int /*height*/) { return 8; }
    // Before Start, for a picture decoded at a reduced scale whose last column and row stand for
    // less than a whole pixel of the source (libjpeg's M/8 rounds its size up): how much of the
    // decoded size the source covers, in eighths of a decoded pixel.
    virtual void CoveredEighths(int64_t /*width*/, int64_t /*height*/) {}
    // A sink that keeps transparency (for an output format that has it) takes the colours of
    // RGBA rows premultiplied by their alpha (as if put on black) in its row buffer, and each
    // row's RGBA pixels in AlphaRow before the row is done (see HandRow). Others take the rows
    // already composited onto a background.
    virtual bool KeepsAlpha() const { return false; }
    virtual void AlphaRow(int /*y*/, const uint8_t* /*rgba*/, int /*width*/) {}
};

}  // namespace kestrova
