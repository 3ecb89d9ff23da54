#pragma once

#include <array>
#include <cstdint>

#include "picture/DecodedRowSink.h"

namespace kestrova {

// A colour that transparent parts are put on: red, green, blue.
using RgbColour = std::array<uint8_t, 3>;

// Composites one row of RGBA pixels onto `background` into RGB.
void CompositeRow(const uint8_t* rgba, uint8_t* rgb, int width, RgbColour background);

// Hands row y on to `sink` as 24-bit RGB: RGBA pixels (`alpha`) composited onto `background`
// (or, for a sink that keeps alpha, premultiplied, with the RGBA row given to its AlphaRow), RGB
// ones copied unless `row` is the sink's own buffer already; then tells the sink the row is
// done.
void HandRow(DecodedRowSink& sink, int y, const uint8_t* row, int width, bool alpha,
             RgbColour background);

}  // namespace kestrova
