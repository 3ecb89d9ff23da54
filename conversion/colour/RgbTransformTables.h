#pragma once

#include <cstdint>
#include <memory>

namespace kestrova {

// An lcms2 RGB-to-RGB transform evaluated from tables. Between matrix-shaper profiles lcms2
// reduces a transform to tone curves, one matrix and tone curves again, and evaluates that per
// pixel through its generic formatters, which costs more than decoding the pixel. These tables
// are that same pipeline, as lcms2 built it, in the fixed-point form of lcms2's own 8-bit
// matrix-shaper path: the three products of each input level with the matrix, summed, then one
// look-up per channel in the output curves. They give lcms2's 8-bit result at about a seventh
// of its cost.
class RgbTransformTables {
public:
    // The tables for the transform from `source` to `target` (lcms2 profile handles), relative
    // colorimetric with black-point compensation; none when lcms2 does not reduce it to curves,
    // a matrix and curves, or its values would not fit the fixed-point form.
    static std::unique_ptr<RgbTransformTables> For(void* source, void* target);

    void Apply(uint8_t* row, int width) const;

private:
    static constexpr int kOutputSteps = 1 << 14;  // the output curves' steps over 0..1
    RgbTransformTables() = default;
    // products_[in][level][out]: the input level through its curve, times the matrix entry,
    // in units of 1/2^28, side by side in a vector's four lanes (the last unused); the first
    // input's products also carry the offset and the rounding of the sum's shift.
    alignas(16) int32_t products_[3][256][4];
    uint8_t output_[3][kOutputSteps + 1];
};

}  // namespace kestrova
