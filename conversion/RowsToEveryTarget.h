#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "conversion/ResampleWhileDecoding.h"
#include "picture/Background.h"

namespace kestrova {

// Hands each decoded row to every target's resampler: the decoder writes into the first one's
// ring, and the rows are copied into the others' before each takes them. Targets keeping
// transparency come first (their colours premultiplied); the plain ones get rows with alpha put
// on the background, from the very rows a single target of their format is given.
class RowsToEveryTarget : public DecodedRowSink {
public:
    RowsToEveryTarget(std::vector<ResampleWhileDecoding*> keeping_alpha,
                      std::vector<ResampleWhileDecoding*> plain, RgbColour background);

    // The decode scale the largest target needs.
    int ShrinkOnLoadEighths(int width, int height) override;
    void CoveredEighths(int64_t width, int64_t height) override;
    bool KeepsAlpha() const override { return targets_.front()->KeepsAlpha(); }
    void AlphaRow(int y, const uint8_t* rgba, int width) override;
    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override;
    uint8_t* RowBuffer(int y) override { return targets_.front()->RowBuffer(y); }
    void RowsDone(int end) override;

private:
    std::vector<ResampleWhileDecoding*> targets_;
    size_t first_plain_;
    RgbColour background_;
    std::vector<bool> composited_;  // rows handed with their alpha
    size_t row_bytes_ = 0;
    int done_ = 0;
};

}  // namespace kestrova
