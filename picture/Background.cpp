/*
 * Blends or copies one decoded row into the sink's buffer, then reports it finished, so rows must
 * arrive in order from the top.
 */
#include "picture/Background.h"

#include <cstring>

namespace kestrova {

void CompositeRow(const uint8_t* rgba, uint8_t* rgb, int width, RgbColour background) {
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
        const unsigned alpha = rgba[3];
        for (int c = 0; c < 3; ++c) {
            // The weights sum to 255 and 127 rounds to nearest: 200 at alpha 128 over 0 gives
            // 25727 / 255 = 100.
            rgb[c] =
                static_cast<uint8_t>((rgba[c] * alpha + background[c] * (255 - alpha) + 127) / 255);
        }
    }
}

void HandRow(DecodedRowSink& sink, int y, const uint8_t* row, int width, bool alpha,
             RgbColour background) {
    uint8_t* out = sink.RowBuffer(y);
    if (alpha && sink.KeepsAlpha()) {
        CompositeRow(row, out, width, {0, 0, 0});  // premultiplied
        sink.AlphaRow(y, row, width);
    } else if (alpha) {
        CompositeRow(row, out, width, background);
    } else if (row != out && width > 0) {
        std::memcpy(out, row, static_cast<size_t>(width) * 3);
    }
    // Declares row y complete, so its pixels and alpha must be delivered before this.
    sink.RowsDone(y + 1);
}

}  // namespace kestrova
