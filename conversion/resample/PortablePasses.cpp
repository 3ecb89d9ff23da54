/*
 * Sums weighted samples in integer arithmetic, first down the rows into 16-bit levels, then along
 * a row of levels into bytes. Each sum starts at half a unit of its final shift, so the shift
 * rounds half up, and the result is clamped before it is narrowed. Both passes take a starting
 * position, so that a caller can leave them just the end of a row.
 */
#include "conversion/resample/PortablePasses.h"

#include <algorithm>
#include <limits>

namespace kestrova {

namespace {

// With weights adding up to 16384, a byte of 200 in each row sums to 3276800 + 128, and the shift
// by 8 gives level 12800, which is 200 * 64.
int16_t ToLevel(int32_t sum) {
    return static_cast<int16_t>(std::clamp<int32_t>(sum >> kRowShift,
                                                    std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

uint8_t ToByte(int32_t sum) {
    return static_cast<uint8_t>(std::clamp<int32_t>(sum >> kColumnShift, 0, 255));
}

}  // namespace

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
        // With an odd count the last row has no partner: five rows go as two pairs and then this
        // one.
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

void SumColumnsPortable(const int16_t* levels, const ResampleAxis& axis, uint8_t* out, int begin) {
    const int taps = axis.taps;
    for (int x = begin; x < axis.target_size; ++x) {
        // first[x] counts pixels, and each pixel has three interleaved levels.
        const int16_t* span = levels + 3 * static_cast<size_t>(axis.first[static_cast<size_t>(x)]);
        const int16_t* w = axis.fixed_weights.data() +
                           static_cast<size_t>(x) * static_cast<size_t>(axis.fixed_stride);
        int32_t r = kColumnHalf, g = kColumnHalf, b = kColumnHalf;
        for (int k = 0; k < taps; ++k) {
            r += w[k] * span[3 * k];
            g += w[k] * span[3 * k + 1];
            b += w[k] * span[3 * k + 2];
        }
        // Indexed from the row's start, so `out` must point at pixel 0 even when `begin` is
        // larger.
        out[3 * x] = ToByte(r);
        out[3 * x + 1] = ToByte(g);
        out[3 * x + 2] = ToByte(b);
    }
}

}  // namespace kestrova
