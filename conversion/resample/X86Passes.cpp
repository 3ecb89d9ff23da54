#include "conversion/resample/X86Passes.h"

#if KESTROVA_X86_PASSES
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "conversion/resample/PortablePasses.h"

namespace kestrova {

namespace {

// Asks for a row's bytes some way ahead of the vector code's reads: a target row reads dozens
// of source rows side by side, more streams than the processor's own prefetching follows, and
// those rows have mostly left the nearest caches since the previous target row read them
// (about a third off the row pass over photographs at width 800). The address is never read.
inline void PrefetchAhead(const uint8_t* row) {
    constexpr uintptr_t kAhead = 512;
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(row) + kAhead));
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

// The rows in fours for the byte dot products, each weight split into two signed bytes,
// weight = 256 * high + low: the products of bytes with the low and with the high bytes are
// summed apart and joined at the end, which gives the very sum of the 16-bit weights (wrapping
// 32-bit sums are exact whatever the order, and the true sum is small). Rows past the count
// repeat the first at weight zero.
struct RowQuads {
    RowQuads(const uint8_t* const* rows, const int16_t* weights, int count)
        : low(static_cast<size_t>((count + 3) / 4)), high(low.size()), quads(low.size()) {
        for (size_t q = 0; q < quads.size(); ++q) {
            uint32_t low_bytes = 0, high_bytes = 0;
            for (int j = 0; j < 4; ++j) {
                const int k = 4 * static_cast<int>(q) + j;
                const int weight = k < count ? weights[k] : 0;
                const auto low_byte = static_cast<int8_t>(static_cast<uint8_t>(weight & 0xFF));
                const int high_byte = (weight - low_byte) / 256;
                low_bytes |= uint32_t{static_cast<uint8_t>(low_byte)} << (8 * j);
                high_bytes |= uint32_t{static_cast<uint8_t>(high_byte)} << (8 * j);
                quads[q][static_cast<size_t>(j)] = rows[k < count ? k : 0];
            }
            low[q] = static_cast<int32_t>(low_bytes);
            high[q] = static_cast<int32_t>(high_bytes);
        }
    }
    std::vector<int32_t> low;
    std::vector<int32_t> high;
    std::vector<std::array<const uint8_t*, 4>> quads;
};

}  // namespace

// Two rows' bytes, widened to 16 bits and interleaved (a0 b0 a1 b1 ...) within each 128-bit
// lane, times the pair of weights in `w`: the sums of the first four columns of each group of
// eight go to `low`, of the last four to `high`; packing low and high then gives the columns in
// order.
KESTROVA_AVX2 static inline void AddRowPair(const uint8_t* a, const uint8_t* b, __m256i w,
                                            __m256i& low, __m256i& high) {
    const __m256i wide_a =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)));
    const __m256i wide_b =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(wide_a, wide_b), w));
    high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(wide_a, wide_b), w));
}

KESTROVA_AVX2 static inline void StoreRowLevels(__m256i low, __m256i high, int16_t* levels) {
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
            PrefetchAhead(a);
            PrefetchAhead(b);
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
KESTROVA_AVX512 static inline void AddRowPair512(const uint8_t* a, const uint8_t* b, __m512i w,
                                                 __m512i& low, __m512i& high) {
    const __m512i wide_a =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)));
    const __m512i wide_b =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    low = _mm512_add_epi32(low, _mm512_madd_epi16(_mm512_unpacklo_epi16(wide_a, wide_b), w));
    high = _mm512_add_epi32(high, _mm512_madd_epi16(_mm512_unpackhi_epi16(wide_a, wide_b), w));
}

KESTROVA_AVX512 static inline void StoreRowLevels512(__m512i low, __m512i high, int16_t* levels) {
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
            PrefetchAhead(a);
            PrefetchAhead(b);
            const __m512i w = _mm512_set1_epi32(pairs.packed[p]);
            AddRowPair512(a, b, w, low0, high0);
            AddRowPair512(a + 32, b + 32, w, low1, high1);
        }
        StoreRowLevels512(low0, high0, levels + i);
        StoreRowLevels512(low1, high1, levels + i + 32);
    }
    SumRowsPortable(rows, weights, count, levels, i, n);
}

// Sixty-four columns a step, four rows at a time: the rows' bytes interleaved so that each
// 32-bit lane holds one column of the four rows, then one dot product with the low and one with
// the high bytes of their weights. No widening to 16 bits, and half the shuffles of the
// pairwise code.
KESTROVA_AVX512_VNNI void SumRowsAvx512Vnni(const uint8_t* const* rows, const int16_t* weights,
                                            int count, int16_t* levels, size_t n) {
    const RowQuads quads(rows, weights, count);
    const __m512i half = _mm512_set1_epi32(kRowHalf);
    // From the packed columns of each 128-bit lane to the columns in order.
    const __m512i first_half = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i second_half = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    // Rows that lie the same way against 64-byte lines (a ring whose rows are a multiple of 64
    // bytes apart) are read from the first column where all of them start a line, so that no
    // load straddles two lines; the columns before it are summed as the last few are.
    size_t i = 0;
    const uintptr_t line = reinterpret_cast<uintptr_t>(rows[0]) % 64;
    if (std::all_of(rows, rows + count, [line](const uint8_t* row) {
            return reinterpret_cast<uintptr_t>(row) % 64 == line;
        })) {
        i = std::min(n, static_cast<size_t>((64 - line) % 64));
        SumRowsPortable(rows, weights, count, levels, 0, i);
    }
    for (; i + 64 <= n; i += 64) {
        __m512i low[4], high[4];
        for (int j = 0; j < 4; ++j) low[j] = high[j] = _mm512_setzero_si512();
        for (size_t q = 0; q < quads.quads.size(); ++q) {
            const auto& four = quads.quads[q];
            for (const uint8_t* row : four) PrefetchAhead(row + i);
            const __m512i r0 = _mm512_loadu_si512(four[0] + i);
            const __m512i r1 = _mm512_loadu_si512(four[1] + i);
            const __m512i r2 = _mm512_loadu_si512(four[2] + i);
            const __m512i r3 = _mm512_loadu_si512(four[3] + i);
            const __m512i r01_low = _mm512_unpacklo_epi8(r0, r1);
            const __m512i r01_high = _mm512_unpackhi_epi8(r0, r1);
            const __m512i r23_low = _mm512_unpacklo_epi8(r2, r3);
            const __m512i r23_high = _mm512_unpackhi_epi8(r2, r3);
            // Columns 0-3, 4-7, 8-11 and 12-15 of each 128-bit lane.
            const __m512i columns[4] = {_mm512_unpacklo_epi16(r01_low, r23_low),
                                        _mm512_unpackhi_epi16(r01_low, r23_low),
                                        _mm512_unpacklo_epi16(r01_high, r23_high),
                                        _mm512_unpackhi_epi16(r01_high, r23_high)};
            const __m512i low_weights = _mm512_set1_epi32(quads.low[q]);
            const __m512i high_weights = _mm512_set1_epi32(quads.high[q]);
            for (int j = 0; j < 4; ++j) {
                low[j] = _mm512_dpbusd_epi32(low[j], columns[j], low_weights);
                high[j] = _mm512_dpbusd_epi32(high[j], columns[j], high_weights);
            }
        }
        __m512i sums[4];
        for (int j = 0; j < 4; ++j) {
            sums[j] = _mm512_maskz_srai_epi32(
                0xFFFF,
                _mm512_add_epi32(
                    _mm512_add_epi32(_mm512_maskz_slli_epi32(0xFFFF, high[j], 8), low[j]), half),
                kRowShift);
        }
        // Each lane's columns 0-7, and 8-15.
        const __m512i first_eight = _mm512_packs_epi32(sums[0], sums[1]);
        const __m512i last_eight = _mm512_packs_epi32(sums[2], sums[3]);
        _mm512_storeu_si512(levels + i,
                            _mm512_permutex2var_epi64(first_eight, first_half, last_eight));
        _mm512_storeu_si512(levels + i + 32,
                            _mm512_permutex2var_epi64(first_eight, second_half, last_eight));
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
        const int16_t* w = axis.fixed_weights.data() +
                           static_cast<size_t>(x) * static_cast<size_t>(axis.fixed_stride);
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

// One target pixel's products, eight taps a step: one permutation gathers each channel's
// eight levels into a 128-bit lane of its own (the fourth lane zero), and one multiply-add by
// the eight weights, loaded once into every lane, sums them in pairs. The weights past the taps
// are zeros of the padding. Lane c holds four partial sums of channel c.
KESTROVA_AVX512 static inline __m512i PixelSums512(const int16_t* levels, const ResampleAxis& axis,
                                                   int x) {
    const __m512i order = _mm512_set_epi16(                   //
        0, 0, 0, 0, 0, 0, 0, 0, 23, 20, 17, 14, 11, 8, 5, 2,  //
        22, 19, 16, 13, 10, 7, 4, 1, 21, 18, 15, 12, 9, 6, 3, 0);
    const __mmask32 used = 0x00FFFFFF;
    const int padded = axis.fixed_stride;
    const int16_t* span = levels + 3 * static_cast<size_t>(axis.first[static_cast<size_t>(x)]);
    const int16_t* w =
        axis.fixed_weights.data() + static_cast<size_t>(x) * static_cast<size_t>(padded);
    __m512i sum = _mm512_setzero_si512();
    for (int k = 0; k < padded; k += 8) {
        const __m512i pixels =
            _mm512_maskz_permutexvar_epi16(used, order, _mm512_loadu_si512(span + 3 * k));
        const __m512i weights = _mm512_maskz_broadcast_i32x4(
            0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k)));
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(pixels, weights));
    }
    return sum;
}

// Four target pixels a step, their partial sums added up together (lane c of the total then
// holds channel c of the four pixels), rounded, kept within 0..255 and stored as twelve bytes.
KESTROVA_AVX512 void SumColumnsAvx512(const int16_t* levels, const ResampleAxis& axis,
                                      uint8_t* out) {
    // From channel lanes to the pixels' r, g, b in turn.
    const __m512i interleave = _mm512_set_epi32(0, 0, 0, 0, 11, 7, 3, 10, 6, 2, 9, 5, 1, 8, 4, 0);
    const __m512i half = _mm512_set1_epi32(kColumnHalf);
    const int width = axis.target_size;
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m512i a = PixelSums512(levels, axis, x);
        const __m512i b = PixelSums512(levels, axis, x + 1);
        const __m512i c = PixelSums512(levels, axis, x + 2);
        const __m512i d = PixelSums512(levels, axis, x + 3);
        // Per lane: a0+a2 b0+b2 a1+a3 b1+b3, and the same of c and d. (Zero-masked forms here
        // and below: GCC 12 warns of the unmasked ones' undefined source.)
        const __m512i ab = _mm512_add_epi32(_mm512_maskz_unpacklo_epi32(0xFFFF, a, b),
                                            _mm512_maskz_unpackhi_epi32(0xFFFF, a, b));
        const __m512i cd = _mm512_add_epi32(_mm512_maskz_unpacklo_epi32(0xFFFF, c, d),
                                            _mm512_maskz_unpackhi_epi32(0xFFFF, c, d));
        const __m512i totals = _mm512_add_epi32(_mm512_maskz_unpacklo_epi64(0xFF, ab, cd),
                                                _mm512_maskz_unpackhi_epi64(0xFF, ab, cd));
        const __m512i rounded =
            _mm512_maskz_srai_epi32(0xFFFF, _mm512_add_epi32(totals, half), kColumnShift);
        const __m512i levels_in_order = _mm512_maskz_permutexvar_epi32(
            0xFFFF, interleave, _mm512_maskz_max_epi32(0xFFFF, rounded, _mm512_setzero_si512()));
        _mm_mask_storeu_epi8(out + 3 * static_cast<size_t>(x), 0x0FFF,
                             _mm512_maskz_cvtusepi32_epi8(0xFFFF, levels_in_order));
    }
    SumColumnsPortable(levels, axis, out, x);
}

}  // namespace kestrova
#endif
