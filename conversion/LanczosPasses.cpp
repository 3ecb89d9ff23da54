#include "conversion/LanczosPasses.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTROVA_X86_PASSES 1
#define KESTROVA_AVX2 __attribute__((target("avx2")))
#define KESTROVA_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif

namespace kestrova {

namespace {

// From a sum of weighted bytes to levels, rounded half up.
constexpr int kRowShift = kWeightBits - kLevelBits;
constexpr int32_t kRowHalf = 1 << (kRowShift - 1);
// From a sum of weighted levels to bytes, rounded half up.
constexpr int kColumnShift = kWeightBits + kLevelBits;
constexpr int32_t kColumnHalf = 1 << (kColumnShift - 1);

enum class Processor { Portable, Avx2, Avx512 };

Processor ThisProcessor() {
#if KESTROVA_X86_PASSES
    static const Processor found =
        __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0
            ? Processor::Avx512
        : __builtin_cpu_supports("avx2") != 0 ? Processor::Avx2
                                              : Processor::Portable;
    return found;
#else
    return Processor::Portable;
#endif
}

Processor ProcessorFor(PassCode code) {
    const Processor fastest = ThisProcessor();
    switch (code) {
        case PassCode::Fastest: return fastest;
        case PassCode::Avx2: return fastest == Processor::Portable ? fastest : Processor::Avx2;
        case PassCode::Portable: break;
    }
    return Processor::Portable;
}

int16_t ToLevel(int32_t sum) {
    return static_cast<int16_t>(std::clamp<int32_t>(sum >> kRowShift,
                                                    std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

// Columns from `begin` to `end`: sixteen at a time, two rows a step, which compilers keep in
// vector registers and multiply with the 16-bit widening multiplies every vector unit has; the
// last few one by one.
void SumRowsPortable(const uint8_t* const* rows, const int16_t* weights, int count, int16_t* levels,
                     size_t begin, size_t end) {
    constexpr size_t kBlock = 16;
    size_t block = begin;
    for (; block + kBlock <= end; block += kBlock) {
        int32_t sums[kBlock];
        std::fill_n(sums, kBlock, kRowHalf);
        int k = 0;
        for (; k + 1 < count; k += 2) {
            const uint8_t* a = rows[k] + block;
            const uint8_t* b = rows[k + 1] + block;
            const int16_t wa = weights[k], wb = weights[k + 1];
            for (size_t j = 0; j < kBlock; ++j) {
                sums[j] += static_cast<int16_t>(a[j]) * wa + static_cast<int16_t>(b[j]) * wb;
            }
        }
        if (k < count) {
            const uint8_t* a = rows[k] + block;
            const int16_t wa = weights[k];
            for (size_t j = 0; j < kBlock; ++j) sums[j] += static_cast<int16_t>(a[j]) * wa;
        }
        for (size_t j = 0; j < kBlock; ++j) levels[block + j] = ToLevel(sums[j]);
    }
    for (size_t i = block; i < end; ++i) {
        int32_t sum = kRowHalf;
        for (int k = 0; k < count; ++k) sum += weights[k] * rows[k][i];
        levels[i] = ToLevel(sum);
    }
}

uint8_t ToByte(int32_t sum) {
    return static_cast<uint8_t>(std::clamp<int32_t>(sum >> kColumnShift, 0, 255));
}

void SumColumnsPortable(const int16_t* levels, const ResampleAxis& axis, uint8_t* out, int begin) {
    const int taps = axis.taps;
    for (int x = begin; x < axis.target_size; ++x) {
        const int16_t* span = levels + 3 * static_cast<size_t>(axis.first[static_cast<size_t>(x)]);
        const int16_t* w =
            axis.fixed_weights.data() + static_cast<size_t>(x) * static_cast<size_t>(taps);
        int32_t r = kColumnHalf, g = kColumnHalf, b = kColumnHalf;
        for (int k = 0; k < taps; ++k) {
            r += w[k] * span[3 * k];
            g += w[k] * span[3 * k + 1];
            b += w[k] * span[3 * k + 2];
        }
        out[3 * x] = ToByte(r);
        out[3 * x + 1] = ToByte(g);
        out[3 * x + 2] = ToByte(b);
    }
}

// The rows paired for the vector code, with their weights packed two to an int32; a row left
// over is paired with itself at weight zero.
struct RowPairs {
    RowPairs(const uint8_t* const* rows, const int16_t* weights, int count)
        : packed(static_cast<size_t>((count + 1) / 2)),
          first(packed.size()),
          second(packed.size()) {
        for (size_t p = 0; p < packed.size(); ++p) {
            const int k = 2 * static_cast<int>(p);
            const bool alone = k + 1 == count;
            const auto wa = static_cast<uint16_t>(weights[k]);
            const auto wb = static_cast<uint16_t>(alone ? 0 : weights[k + 1]);
            packed[p] = static_cast<int32_t>(wa | uint32_t{wb} << 16);
            first[p] = rows[k];
            second[p] = rows[alone ? k : k + 1];
        }
    }
    std::vector<int32_t> packed;
    std::vector<const uint8_t*> first;
    std::vector<const uint8_t*> second;
};

#if KESTROVA_X86_PASSES
// Two rows' bytes, widened to 16 bits and interleaved (a0 b0 a1 b1 ...) within each 128-bit
// lane, times the pair of weights in `w`: the sums of the first four columns of each group of
// eight go to `low`, of the last four to `high`; packing low and high then gives the columns in
// order.
KESTROVA_AVX2 inline void AddRowPair(const uint8_t* a, const uint8_t* b, __m256i w, __m256i& low,
                                     __m256i& high) {
    const __m256i wide_a =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256i wide_b =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(wide_a, wide_b), w));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(wide_a, wide_b), w));
}

KESTROVA_AVX2 inline void StoreRowLevels(__m256i low, __m256i high, int16_t* levels) {
    const __m256i packed =
        _mm256_packs_epi32(_mm256_srai_epi32(low, kRowShift), _mm256_srai_epi32(high, kRowShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(levels), packed);
}

// Thirty-two columns a step.
KESTROVA_AVX2 void SumRowsAvx2(const uint8_t* const* rows, const int16_t* weights, int count,
                               int16_t* levels, size_t n) {
    const RowPairs pairs(rows, weights, count);
    const __m256i half = _mm256_set1_epi32(kRowHalf);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i low0 = half, high0 = half, low1 = half, high1 = half;
        for (size_t p = 0; p < pairs.packed.size(); ++p) {
            const uint8_t* a = pairs.first[p] + i;
            const uint8_t* b = pairs.second[p] + i;
            const __m256i w = _mm256_set1_epi32(pairs.packed[p]);
            AddRowPair(a, b, w, low0, high0);
            AddRowPair(a + 16, b + 16, w, low1, high1);
        }
        StoreRowLevels(low0, high0, levels + i);
        StoreRowLevels(low1, high1, levels + i + 16);
    }
    SumRowsPortable(rows, weights, count, levels, i, n);
}

// As AddRowPair, 32 columns in four lanes.
KESTROVA_AVX512 inline void AddRowPair512(const uint8_t* a, const uint8_t* b, __m512i w,
                                          __m512i& low, __m512i& high) {
    const __m512i wide_a =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)));
    const __m512i wide_b =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(wide_a, wide_b), w));
    high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(wide_a, wide_b), w));
}

KESTROVA_AVX512 inline void StoreRowLevels512(__m512i low, __m512i high, int16_t* levels) {
    const __m512i packed =
        // The zero-masked shifts: GCC 12 warns of the unmasked ones' undefined source.
        _mm512_packs_epi32(_mm512_maskz_srai_epi32(0xFFFF, low, kRowShift),
                           _mm512_maskz_srai_epi32(0xFFFF, high, kRowShift));
    _mm512_storeu_si512(levels, packed);
}

// Sixty-four columns a step.
KESTROVA_AVX512 void SumRowsAvx512(const uint8_t* const* rows, const int16_t* weights, int count,
                                   int16_t* levels, size_t n) {
    const RowPairs pairs(rows, weights, count);
    const __m512i half = _mm512_set1_epi32(kRowHalf);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m512i low0 = half, high0 = half, low1 = half, high1 = half;
        for (size_t p = 0; p < pairs.packed.size(); ++p) {
            const uint8_t* a = pairs.first[p] + i;
            const uint8_t* b = pairs.second[p] + i;
            const __m512i w = _mm512_set1_epi32(pairs.packed[p]);
            AddRowPair512(a, b, w, low0, high0);
            AddRowPair512(a + 32, b + 32, w, low1, high1);
        }
        StoreRowLevels512(low0, high0, levels + i);
        StoreRowLevels512(low1, high1, levels + i + 32);
    }
    SumRowsPortable(rows, weights, count, levels, i, n);
}

// Four taps a step: two pixels' levels from each of two places, each pair put in the order
// r0 r1 g0 g1 b0 b1 (and two zeros), so that one multiply-add by the packed weights sums both
// taps of all three channels.
KESTROVA_AVX2 void SumColumnsAvx2(const int16_t* levels, const ResampleAxis& axis, uint8_t* out) {
    // Four weights (two pairs) to the lanes of the two pairs of pixels.
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i order = _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1, 0,
                                           1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1);
    const int taps = axis.taps;
    const int quads = taps / 4;
    const int width = axis.target_size;
    // The last pixel's spare stored byte would fall past the row: it is done apart.
    for (int x = 0; x + 1 < width; ++x) {
        const int16_t* span = levels + 3 * static_cast<size_t>(axis.first[static_cast<size_t>(x)]);
        const int16_t* w =
            axis.fixed_weights.data() + static_cast<size_t>(x) * static_cast<size_t>(taps);
        __m256i sum = _mm256_setzero_si256();
        for (int q = 0; q < quads; ++q) {
            const __m256i pixels = _mm256_shuffle_epi8(
                _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(span + 12 * q + 6),
                                    reinterpret_cast<const __m128i*>(span + 12 * q)),
                order);
            const __m256i weights = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 4 * q))),
                spread);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pixels, weights));
        }
        __m128i total =
            _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        for (int k = 4 * quads; k < taps; ++k) {
            const __m128i pixel = _mm_setr_epi32(span[3 * k], span[3 * k + 1], span[3 * k + 2], 0);
            total = _mm_add_epi32(total, _mm_mullo_epi32(pixel, _mm_set1_epi32(w[k])));
        }
        total = _mm_srai_epi32(_mm_add_epi32(total, _mm_set1_epi32(kColumnHalf)), kColumnShift);
        // Within 0..255 by saturating packs; the low bytes are r, g, b and a spare.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(total, total), total);
        const int32_t rgb = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + 3 * static_cast<size_t>(x), &rgb, 4);
    }
    SumColumnsPortable(levels, axis, out, std::max(width - 1, 0));
}

// Eight taps a step: one permutation puts the 24 levels of eight pixels in the order r0 r1 g0
// g1 b0 b1 (and two zeros) for each pair of taps, so that one multiply-add by the pairs of
// weights sums eight taps of the three channels in four lanes. The last step's weights past
// the taps are masked to zero.
KESTROVA_AVX512 void SumColumnsAvx512(const int16_t* levels, const ResampleAxis& axis,
                                      uint8_t* out) {
    const __m512i order = _mm512_set_epi16(                          //
        0, 0, 23, 20, 22, 19, 21, 18, 0, 0, 17, 14, 16, 13, 15, 12,  //
        0, 0, 11, 8, 10, 7, 9, 6, 0, 0, 5, 2, 4, 1, 3, 0);
    const __mmask32 used = 0x3F3F3F3F;  // six levels of each eight
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const int taps = axis.taps;
    const int width = axis.target_size;
    for (int x = 0; x + 1 < width; ++x) {
        const int16_t* span = levels + 3 * static_cast<size_t>(axis.first[static_cast<size_t>(x)]);
        const int16_t* w =
            axis.fixed_weights.data() + static_cast<size_t>(x) * static_cast<size_t>(taps);
        __m512i sum = _mm512_setzero_si512();
        for (int k = 0; k < taps; k += 8) {
            const auto present =
                static_cast<__mmask8>(taps - k >= 8 ? 0xFF : (1u << (taps - k)) - 1);
            const __m512i pixels =
                _mm512_maskz_permutexvar_epi16(used, order, _mm512_loadu_si512(span + 3 * k));
            const __m512i weights = _mm512_maskz_permutexvar_epi32(
                0xFFFF, spread, _mm512_castsi128_si512(_mm_maskz_loadu_epi16(present, w + k)));
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(pixels, weights));
        }
        const __m256i halves = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, sum, 0),
                                                _mm512_maskz_extracti64x4_epi64(0xFF, sum, 1));
        __m128i total =
            _mm_add_epi32(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
        total = _mm_srai_epi32(_mm_add_epi32(total, _mm_set1_epi32(kColumnHalf)), kColumnShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(total, total), total);
        const int32_t rgb = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + 3 * static_cast<size_t>(x), &rgb, 4);
    }
    SumColumnsPortable(levels, axis, out, std::max(width - 1, 0));
}
#endif

}  // namespace

const char* FastestPassCode() {
    switch (ThisProcessor()) {
        case Processor::Avx512: return "avx512";
        case Processor::Avx2: return "avx2";
        case Processor::Portable: break;
    }
    return "portable";
}

void SumRowsFixedPoint(const uint8_t* const* rows, const int16_t* weights, int count,
                       int16_t* levels, size_t n, PassCode code) {
    switch (ProcessorFor(code)) {
#if KESTROVA_X86_PASSES
        case Processor::Avx512: SumRowsAvx512(rows, weights, count, levels, n); return;
        case Processor::Avx2: SumRowsAvx2(rows, weights, count, levels, n); return;
#endif
        default: SumRowsPortable(rows, weights, count, levels, 0, n);
    }
}

void SumColumnsFixedPoint(const int16_t* levels, const ResampleAxis& axis, uint8_t* out,
                          PassCode code) {
    switch (ProcessorFor(code)) {
#if KESTROVA_X86_PASSES
        case Processor::Avx512: SumColumnsAvx512(levels, axis, out); return;
        case Processor::Avx2: SumColumnsAvx2(levels, axis, out); return;
#endif
        default: break;
    }
    SumColumnsPortable(levels, axis, out, 0);
}

}  // namespace kestrova
