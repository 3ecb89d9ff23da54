#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/resample/FixedPointPasses.h"
#include "conversion/resample/ResampleWeights.h"

namespace kestrova {

// The Lanczos passes in plain C++: what every processor can run, the bytes the vector code must
// give, and the columns it leaves over at a row's ends.

// From a sum of weighted bytes to levels, rounded half up.
constexpr int kRowShift = kWeightBits - kLevelBits;
constexpr int32_t kRowHalf = 1 << (kRowShift - 1);
// From a sum of weighted levels to bytes, rounded half up.
constexpr int kColumnShift = kWeightBits + kLevelBits;
constexpr int32_t kColumnHalf = 1 << (kColumnShift - 1);

// Vertical: levels[i] for begin <= i < end, as SumRowsFixedPoint makes them.
void SumRowsPortable(const uint8_t* const* rows, const int16_t* weights, int count, int16_t* levels,
                     size_t begin, size_t end);

// Horizontal: target pixels from `begin` on, as SumColumnsFixedPoint makes them.
void SumColumnsPortable(const int16_t* levels, const ResampleAxis& axis, uint8_t* out, int begin);

}  // namespace kestrova
