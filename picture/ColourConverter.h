#pragma once

#include <cstdint>

#include "picture/Bitmap.h"

namespace kestrova {

// Turns decoded samples into the output's colours (an embedded profile's to sRGB): RGB rows in
// place, CMYK rows as Adobe writes them (inverted) into RGB, and grey levels into colours.
class ColourConverter {
public:
    virtual ~ColourConverter() = default;
    virtual void Rgb(uint8_t* row, int width) const = 0;
    virtual void Cmyk(const uint8_t* cmyk, uint8_t* rgb, int width) const = 0;
    virtual PaletteEntry Grey(uint8_t level) const = 0;
};

}  // namespace kestrova
