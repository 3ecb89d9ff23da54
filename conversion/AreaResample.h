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
// Separable: each target row first sums its source rows (weights computed once per size), then
// the row is reduced across. Weights are fixed-point numbers whose sum is exactly 1, so a
// uniform picture stays exactly uniform; results are within one level of the exact mean.
// The object keeps its tables and row buffers between calls.
class AreaResampler {
public:
    void Resample(const Bitmap& source, Bitmap& target);

    // One axis: for each target index the first source index and its weights (sum 1 << kShift).
    struct Axis {
        std::vector<int> first;
        std::vector<int> count;
        std::vector<uint32_t> weights;  // concatenated, `count` per target index
        std::vector<int> offset;        // start of each target index's weights
        int source_size = -1;
        int target_size = -1;
    };
    static constexpr int kShift = 16;
    static void BuildAxis(int source_size, int target_size, Axis& axis);

private:
    Axis columns_;
    Axis rows_;
    std::vector<uint32_t> row_sums_;
    std::vector<uint16_t> row_levels_;
    std::vector<uint8_t> expanded_row_;
};

}  // namespace kestrova
