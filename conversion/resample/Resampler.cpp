#include "conversion/resample/Resampler.h"

#include <algorithm>
#include <cstring>

#include "conversion/resample/FixedPointPasses.h"

namespace kestrova {

namespace {

// Three channels and one lane to spare, as one vector: GCC and Clang lower this to SSE, NEON or
// plain code, whatever the target has.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef uint8_t Byte16 __attribute__((vector_size(16)));

// The low byte of each lane, in the first four bytes: one byte shuffle.
inline Byte16 LowBytes(Int4 lanes) {
    const Byte16 bytes = reinterpret_cast<Byte16&>(lanes);
#if defined(__clang__)
    return __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#else
    return __builtin_shuffle(bytes, Byte16{0, 4, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
#endif
}

inline Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Vertical pass: the weighted sum of a target row's source rows at full width, one weight per
// row. These loops carry most of the resample's work; they are built twice, and the processor
// picks the wider-vector copy where it has one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTROVA_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KESTROVA_VECTOR_CLONES
#endif

KESTROVA_VECTOR_CLONES
void SumOneRow(const uint8_t* __restrict r0, float w0, float* __restrict levels, size_t n) {
    for (size_t i = 0; i < n; ++i) levels[i] = w0 * static_cast<float>(r0[i]);
}

KESTROVA_VECTOR_CLONES
void SumTwoRows(const uint8_t* __restrict r0, const uint8_t* __restrict r1, float w0, float w1,
                float* __restrict levels, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        levels[i] = w0 * static_cast<float>(r0[i]) + w1 * static_cast<float>(r1[i]);
    }
}

KESTROVA_VECTOR_CLONES
void SumThreeRows(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                  const uint8_t* __restrict r2, float w0, float w1, float w2,
                  float* __restrict levels, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        levels[i] = w0 * static_cast<float>(r0[i]) + w1 * static_cast<float>(r1[i]) +
                    w2 * static_cast<float>(r2[i]);
    }
}

KESTROVA_VECTOR_CLONES
void AddRow(const uint8_t* __restrict row, float weight, float* __restrict levels, size_t n) {
    for (size_t i = 0; i < n; ++i) levels[i] += weight * static_cast<float>(row[i]);
}

// Horizontal pass: each target pixel from its K taps of the summed row.
template <int K>
KESTROVA_VECTOR_CLONES void SumColumns(const float* __restrict levels, const int* first,
                                       const float* weights, int taps, uint8_t* __restrict out,
                                       int width) {
    const int k_count = K > 0 ? K : taps;
    const Float4 half = {0.5f, 0.5f, 0.5f, 0.5f};
    const Float4 zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const Float4 top = {255.5f, 255.5f, 255.5f, 255.5f};
    auto pixel = [&](int x) {
        const float* span = levels + 3 * static_cast<size_t>(first[x]);
        const float* w = weights + static_cast<size_t>(x) * static_cast<size_t>(k_count);
        Float4 sum = half;
        for (int k = 0; k < k_count; ++k) sum += Load4(span + 3 * k) * w[k];
        // Negative weights can take a sum past either end; an area mean is always inside.
        sum = sum < zero ? zero : sum;
        sum = sum > top ? top : sum;
        // Truncation rounds half up, since the sum started at one half; every lane is now
        // below 256, so the narrowing keeps the value.
        return LowBytes(__builtin_convertvector(sum, Int4));
    };
    // Four bytes a pixel, each store's spare byte overwritten by the next pixel's; the last
    // pixel of the row is stored byte by byte so nothing is written past it.
    for (int x = 0; x + 1 < width; ++x) {
        const Byte16 rgb = pixel(x);
        std::memcpy(out + 3 * static_cast<size_t>(x), &rgb, 4);
    }
    const Byte16 last = pixel(width - 1);
    std::memcpy(out + 3 * static_cast<size_t>(width - 1), &last, 3);
}

using ColumnPass = void (*)(const float*, const int*, const float*, int, uint8_t*, int);

ColumnPass ColumnPassFor(int taps) {
    switch (taps) {
        case 1: return SumColumns<1>;
        case 2: return SumColumns<2>;
        case 3: return SumColumns<3>;
        case 4: return SumColumns<4>;
        case 5: return SumColumns<5>;
        case 6: return SumColumns<6>;
        case 7: return SumColumns<7>;
        case 8: return SumColumns<8>;
        case 9: return SumColumns<9>;
        case 10: return SumColumns<10>;
        case 11: return SumColumns<11>;
        case 12: return SumColumns<12>;
        default: return SumColumns<0>;
    }
}

}  // namespace

void Resampler::Begin(int source_width, int source_height, int target_width, int target_height,
                      ResampleFilter filter, int64_t covered_width_eighths,
                      int64_t covered_height_eighths) {
    BuildResampleAxis(filter, source_width, target_width, columns_, covered_width_eighths);
    BuildResampleAxis(filter, source_height, target_height, rows_, covered_height_eighths);
    const size_t row_values = static_cast<size_t>(source_width) * 3;
    if (SumsInFixedPoint(filter)) {
        fixed_levels_.assign(row_values + kColumnPassSpareLevels, 0);
        return;
    }
    row_levels_.resize(row_values + 1);  // one spare lane for the last pixel's vector load
    row_levels_[row_values] = 0.0f;
}

void Resampler::ResampleRow(int y, const uint8_t* const* source_rows, PixelFormat format,
                            const std::vector<PaletteEntry>& palette, uint8_t* target_row) {
    const int ws = columns_.source_size;
    const size_t row_values = static_cast<size_t>(ws) * 3;
    // Only the rows the target row really covers: the axis pads short spans with zeros.
    const size_t yi = static_cast<size_t>(y);
    const int row_count = rows_.count[yi];
    const float* row_weights = rows_.weights.data() + yi * static_cast<size_t>(rows_.taps) +
                               (rows_.span_first[yi] - rows_.first[yi]);
    rgb_rows_.resize(static_cast<size_t>(row_count));
    if (format == PixelFormat::Indexed8) {
        expanded_rows_.resize(row_values * static_cast<size_t>(row_count));
        for (int k = 0; k < row_count; ++k) {
            uint8_t* rgb = expanded_rows_.data() + static_cast<size_t>(k) * row_values;
            ExpandIndexedRow(source_rows[k], palette, rgb, ws);
            rgb_rows_[static_cast<size_t>(k)] = rgb;
        }
    } else {
        for (int k = 0; k < row_count; ++k) rgb_rows_[static_cast<size_t>(k)] = source_rows[k];
    }
    const uint8_t* const* rows = rgb_rows_.data();

    float* levels = row_levels_.data();
    if (SumsInFixedPoint(rows_.filter)) {
        const int16_t* fixed_weights = rows_.fixed_weights.data() +
                                       yi * static_cast<size_t>(rows_.fixed_stride) +
                                       (rows_.span_first[yi] - rows_.first[yi]);
        SumRowsFixedPoint(rows, fixed_weights, row_count, fixed_levels_.data(), row_values, code_);
        SumColumnsFixedPoint(fixed_levels_.data(), columns_, target_row, code_);
        return;
    }
    SumAreaRows(rows, row_weights, row_count, levels, row_values);
    ColumnPassFor(columns_.taps)(levels, columns_.first.data(), columns_.weights.data(),
                                 columns_.taps, target_row, columns_.target_size);
}

void Resampler::SumAreaRows(const uint8_t* const* rows, const float* row_weights, int row_count,
                            float* levels, size_t row_values) {
    switch (row_count) {
        case 1: SumOneRow(rows[0], row_weights[0], levels, row_values); break;
        case 2:
            SumTwoRows(rows[0], rows[1], row_weights[0], row_weights[1], levels, row_values);
            break;
        default:
            SumThreeRows(rows[0], rows[1], rows[2], row_weights[0], row_weights[1], row_weights[2],
                         levels, row_values);
            for (int k = 3; k < row_count; ++k) AddRow(rows[k], row_weights[k], levels, row_values);
    }
}

}  // namespace kestrova
