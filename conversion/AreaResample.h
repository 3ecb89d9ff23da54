#pragma once

#include <cstdint>
#include <vector>

#include "conversion/Bitmap.h"

namespace kestrova {

// Area-average resample: target pixel (x, y) is the mean of the source area from x * Ws / Wd to
// (x + 1) * Ws / Wd across and y * Hs / Hd to (y + 1) * Hs / Hd down, each source pixel weighted
// by the part of it inside. Enlarging uses the same rule, which gives blocks with blended edges.
// An indexed source is read through its palette; the target is 24-bit RGB. The target must
// already have its size; an empty target or source leaves it as it is.
//
// Separable: each target row first sums its source rows at full width (one weight for the whole
// row, so the loop vectorises), then each target pixel sums its span of that row, all three
// channels in one vector. Weights are multiples of 1/65536 whose sum is exactly 1, so every
// partial sum of a uniform picture is exact in single precision and a uniform picture stays
// exactly uniform; results are within one level of the exact mean, rounded half up.
// The object keeps its tables and row buffers between calls of the same sizes.
class AreaResampler {
public:
    // The whole picture at once.
    void Resample(const Bitmap& source, Bitmap& target);

    // Row by row, as a decoder delivers the source: Begin with the source's and the target's
    // size; then each target row y, in order, from its source rows.
    void Begin(int source_width, int source_height, int target_width, int target_height);
    int FirstSourceRow(int y) const { return rows_.span_first[static_cast<size_t>(y)]; }
    int SourceRowCount(int y) const { return rows_.count[static_cast<size_t>(y)]; }
    // The most source rows one target row needs.
    int MostSourceRows() const { return rows_.taps; }
    // `source_rows` holds SourceRowCount(y) rows from FirstSourceRow(y) on, in the source's
    // format (an indexed row is read through `palette`); the 24-bit row goes to `target_row`.
    void ResampleRow(int y, const uint8_t* const* source_rows, PixelFormat format,
                     const std::vector<PaletteEntry>& palette, uint8_t* target_row);

private:
    // One axis: for each target index the first source index and `taps` weights.
    struct Axis {
        int taps = 0;                 // weights per target index (the widest span)
        std::vector<int> first;       // first source index of each target index's taps
        std::vector<int> span_first;  // first source index it really covers
        std::vector<int> count;       // source pixels it really covers
        std::vector<float> weights;   // `taps` per target index, zero past its span
        int source_size = -1;
        int target_size = -1;
    };
    static void BuildAxis(int source_size, int target_size, Axis& axis);

    Axis columns_;
    Axis rows_;
    std::vector<float> row_levels_;
    std::vector<uint8_t> expanded_rows_;
    std::vector<const uint8_t*> rgb_rows_;
};

}  // namespace kestrova
