#pragma once

// The Lanczos passes in the vector code of x86 processors, each built for its instruction set
// and run only where the processor has it (FixedPointPasses.cpp chooses). Each gives the bytes of
// the portable code. Declared with the same target attributes as defined, as GCC takes a
// function declared with one target and defined with another for two versions of it.

#if defined(__x86_64__) && defined(__GNUC__)
#define KESTROVA_X86_PASSES 1

#include <cstddef>
#include <cstdint>

#include "conversion/resample/ResampleWeights.h"

#define KESTROVA_AVX2 __attribute__((target("avx2")))
#define KESTROVA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#define KESTROVA_AVX512_VNNI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni")))

namespace kestrova {

KESTROVA_AVX2 void SumRowsAvx2(const uint8_t* const* rows, const int16_t* weights, int count,
                               int16_t* levels, size_t n);
KESTROVA_AVX512 void SumRowsAvx512(const uint8_t* const* rows, const int16_t* weights, int count,
                                   int16_t* levels, size_t n);
KESTROVA_AVX512_VNNI void SumRowsAvx512Vnni(const uint8_t* const* rows, const int16_t* weights,
                                            int count, int16_t* levels, size_t n);
KESTROVA_AVX2 void SumColumnsAvx2(const int16_t* levels, const ResampleAxis& axis, uint8_t* out);
KESTROVA_AVX512 void SumColumnsAvx512(const int16_t* levels, const ResampleAxis& axis,
                                      uint8_t* out);

}  // namespace kestrova
#endif
