#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/resample/ResampleWeights.h"

namespace kestrova {

// The Lanczos filter's two passes in fixed point: weights are integers in units of
// 1 / kWeightOne, and the levels between the passes integers in units of 1 / kLevelOne (the
// filter's ringing takes them below 0 and above 255). Integer sums are exact in any order, so
// the vector code gives the very bytes of the portable code.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kLevelBits = 6;
constexpr int kLevelOne = 1 << kLevelBits;

enum class PassCode {
    Fastest,   // the widest vectors this processor has
    Avx512,    // 512-bit vectors without the byte dot products, where the processor has them
               // (else Avx2)
    Avx2,      // 256-bit vectors, where the processor has them (else Portable)
    Portable,  // plain C++, whatever the compiler makes of it
};

// The vector code Fastest runs on this processor ("avx512-vnni", "avx512", "avx2"), or
// "portable".
const char* FastestPassCode();

// Vertical: levels[i] = weights[0] * rows[0][i] + ... + weights[count - 1] * rows[count - 1][i],
// rounded half up to units of 1 / kLevelOne, for i < n. The weights add up to kWeightOne.
void SumRowsFixedPoint(const uint8_t* const* rows, const int16_t* weights, int count,
                       int16_t* levels, size_t n, PassCode code = PassCode::Fastest);

// The levels the column pass reads past a row's last pixel: a row's buffer holds this many
// more, which it never uses.
constexpr size_t kColumnPassSpareLevels = 32;

// Horizontal: target pixel x of RGB `levels` is the sum of `axis`'s taps from first[x] on,
// weighted by its fixed-point weights, rounded half up to 8 bits and kept within 0..255.
void SumColumnsFixedPoint(const int16_t* levels, const ResampleAxis& axis, uint8_t* out,
                          PassCode code = PassCode::Fastest);

}  // namespace kestrova
