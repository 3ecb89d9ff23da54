#pragma once

#include <cstdint>

#include "picture/Bitmap.h"
#include "picture/DecodedRowSink.h"

namespace kestrova {

// Inverted CMYK (as Adobe writes it, and as YCCK decodes) to RGB without a profile: each
// channel times black.
inline void InvertedCmykToRgb(const uint8_t* cmyk, uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x) {
        const unsigned k = cmyk[4 * x + 3];
        rgb[3 * x + 0] = static_cast<uint8_t>((cmyk[4 * x + 0] * k + 127) / 255);
        rgb[3 * x + 1] = static_cast<uint8_t>((cmyk[4 * x + 1] * k + 127) / 255);
        rgb[3 * x + 2] = static_cast<uint8_t>((cmyk[4 * x + 2] * k + 127) / 255);
    }
}

// Turns decoded samples into the output's colours (an embedded profile's to sRGB): RGB rows in
// place, CMYK rows as Adobe writes them (inverted) into RGB, and grey levels into colours.
class ColourConverter {
public:
    virtual ~ColourConverter() = default;
    virtual void Rgb(uint8_t* row, int width) const = 0;
    virtual void Cmyk(const uint8_t* cmyk, uint8_t* rgb, int width) const = 0;
    virtual PaletteEntry Grey(uint8_t level) const = 0;
};

// Hands row y of inverted CMYK on to `sink` as RGB, through `colours` (the picture's CMYK
// profile) when there are any, and tells it the row is done.
inline void HandCmykRow(DecodedRowSink& sink, int y, const uint8_t* inverted_cmyk, int width,
                        const ColourConverter* colours) {
    uint8_t* rgb = sink.RowBuffer(y);
    if (colours != nullptr) {
        colours->Cmyk(inverted_cmyk, rgb, width);
    } else {
        InvertedCmykToRgb(inverted_cmyk, rgb, width);
    }
    sink.RowsDone(y + 1);
}

}  // namespace kestrova
