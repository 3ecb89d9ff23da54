#pragma once

#include <cstdint>
#include <vector>

#include "conversion/resample/FixedPointPasses.h"
#include "conversion/resample/ResampleWeights.h"
#include "picture/Bitmap.h"

namespace kestrova {

// Resamples onto a target size with one of the filters of ResampleWeights.h. For the area
// filter, target pixel (x, y) is the mean of the source area from x * Ws / Wd to (x + 1) * Ws /
// Wd across and y * Hs / Hd to (y + 1) * Hs / Hd down, each source pixel weighted by the part of
// it inside; enlarging uses the same rule, which gives blocks with blended edges. An indexed
// source is read through its palette; the target is 24-bit RGB. The target must already have
// its size; an empty target or source leaves it as it is.
//
// Separable: each target row first sums its source rows at full width (one weight for the whole
// row, so the loop vectorises), then each target pixel sums its span of that row, all three
// channels in one vector. The area filter sums in single precision, the Lanczos filter in fixed
// point (FixedPointPasses.h), whose six times as many taps a reduction needs cost about what the
// area filter's few do. Results are rounded half up and kept within 0..255 (the Lanczos
// filter's negative lobes can overshoot). A uniform picture stays exactly uniform under either
// filter.
// The object keeps its tables and row buffers between calls of the same sizes and filter.
class Resampler {
public:
    // Row by row, as a decoder delivers the source: Begin with the source's and the target's
    // size; then each target row y, in order, from its source rows.
    // A source decoded at a reduced scale may cover less than its size (see
    // DecodedRowSink::CoveredEighths): the target then covers that part.
    void Begin(int source_width, int source_height, int target_width, int target_height,
               ResampleFilter filter = ResampleFilter::Area, int64_t covered_width_eighths = 0,
               int64_t covered_height_eighths = 0);
    int FirstSourceRow(int y) const { return rows_.span_first[static_cast<size_t>(y)]; }
    int SourceRowCount(int y) const { return rows_.count[static_cast<size_t>(y)]; }
    // The most source rows one target row needs.
    int MostSourceRows() const { return rows_.taps; }
    // `source_rows` holds SourceRowCount(y) rows from FirstSourceRow(y) on, in the source's
    // format (an indexed row is read through `palette`); the 24-bit row goes to `target_row`.
    void ResampleRow(int y, const uint8_t* const* source_rows, PixelFormat format,
                     const std::vector<PaletteEntry>& palette, uint8_t* target_row);

    // Which code the Lanczos passes run: the tests compare the vector code with the portable.
    void UseCode(PassCode code) { code_ = code; }

private:
    // The area filter's vertical pass, in single precision.
    static void SumAreaRows(const uint8_t* const* rows, const float* row_weights, int row_count,
                            float* levels, size_t row_values);

    ResampleAxis columns_;
    ResampleAxis rows_;
    std::vector<float> row_levels_;      // the area filter's levels between the passes
    std::vector<int16_t> fixed_levels_;  // the Lanczos filter's
    PassCode code_ = PassCode::Fastest;
    std::vector<uint8_t> expanded_rows_;
    std::vector<const uint8_t*> rgb_rows_;
};

}  // namespace kestrova
