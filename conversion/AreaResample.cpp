#include "conversion/AreaResample.h"

#include <algorithm>

namespace kestrova {

void AreaResampler::BuildAxis(int source_size, int target_size, Axis& axis) {
    if (axis.source_size == source_size && axis.target_size == target_size) return;
    axis.first.assign(static_cast<size_t>(target_size), 0);
    axis.count.assign(static_cast<size_t>(target_size), 0);
    axis.offset.assign(static_cast<size_t>(target_size), 0);
    axis.weights.clear();

    // Positions are measured in units of 1 / target_size source pixels, so every boundary is an
    // integer: target pixel t spans [t * Ws, (t + 1) * Ws), source pixel s spans [s * Wd, (s + 1) * Wd).
    const int64_t ws = source_size;
    const int64_t wd = target_size;
    const uint64_t one = uint64_t{1} << kShift;
    for (int64_t t = 0; t < wd; ++t) {
        const int64_t begin = t * ws;
        const int64_t end = begin + ws;
        const int64_t first = begin / wd;
        const int64_t last = (end - 1) / wd;
        axis.first[static_cast<size_t>(t)] = static_cast<int>(first);
        axis.count[static_cast<size_t>(t)] = static_cast<int>(last - first + 1);
        axis.offset[static_cast<size_t>(t)] = static_cast<int>(axis.weights.size());
        // Cumulative rounding: each weight is the difference of rounded running sums, so the
        // weights add up to exactly `one` and no error builds up along a wide span.
        int64_t covered = 0;
        uint64_t previous = 0;
        for (int64_t s = first; s <= last; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * wd) - std::max(begin, s * wd);
            covered += overlap;
            const uint64_t running =
                (static_cast<uint64_t>(covered) * one + static_cast<uint64_t>(ws) / 2) /
                static_cast<uint64_t>(ws);
            axis.weights.push_back(static_cast<uint32_t>(running - previous));
            previous = running;
        }
    }
    axis.source_size = source_size;
    axis.target_size = target_size;
}

namespace {

// sums[i] += weight * row[i]: the hot loop of the vertical pass; it vectorises.
void AccumulateRow(uint32_t* __restrict sums, const uint8_t* __restrict row, uint32_t weight,
                   size_t n) {
    for (size_t i = 0; i < n; ++i) sums[i] += weight * row[i];
}

// Sums carry 16 fraction bits of weight; keep 8 of them for the horizontal pass.
void SumsToLevels(const uint32_t* __restrict sums, uint16_t* __restrict levels, size_t n) {
    for (size_t i = 0; i < n; ++i) levels[i] = static_cast<uint16_t>((sums[i] + 128) >> 8);
}

void ExpandIndexedRow(const uint8_t* source, const std::vector<PaletteEntry>& palette,
                      uint8_t* rgb, int width) {
    const size_t palette_size = palette.size();
    for (int x = 0; x < width; ++x) {
        const size_t index = source[x];
        if (index < palette_size) {
            rgb[3 * x + 0] = palette[index][0];
            rgb[3 * x + 1] = palette[index][1];
            rgb[3 * x + 2] = palette[index][2];
        } else {
            rgb[3 * x + 0] = rgb[3 * x + 1] = rgb[3 * x + 2] = 0;
        }
    }
}

}  // namespace

void AreaResampler::Resample(const Bitmap& source, Bitmap& target) {
    if (target.Empty() || source.Empty()) return;
    const int ws = source.Width();
    const int hs = source.Height();
    const int wd = target.Width();
    const int hd = target.Height();
    BuildAxis(ws, wd, columns_);
    BuildAxis(hs, hd, rows_);

    const size_t source_row_bytes = static_cast<size_t>(ws) * 3;
    row_sums_.resize(source_row_bytes);
    row_levels_.resize(source_row_bytes);
    const bool indexed = source.Format() == PixelFormat::Indexed8;
    if (indexed) expanded_row_.resize(source_row_bytes);

    for (int y = 0; y < hd; ++y) {
        // Vertical pass: the weighted sum of this target row's source rows, at full width.
        std::fill(row_sums_.begin(), row_sums_.end(), 0u);
        const int first_row = rows_.first[static_cast<size_t>(y)];
        const int row_count = rows_.count[static_cast<size_t>(y)];
        const uint32_t* row_weights = rows_.weights.data() + rows_.offset[static_cast<size_t>(y)];
        for (int k = 0; k < row_count; ++k) {
            if (row_weights[k] == 0) continue;
            const uint8_t* row = source.Row(first_row + k);
            if (indexed) {
                ExpandIndexedRow(row, source.Palette(), expanded_row_.data(), ws);
                row = expanded_row_.data();
            }
            AccumulateRow(row_sums_.data(), row, row_weights[k], source_row_bytes);
        }
        SumsToLevels(row_sums_.data(), row_levels_.data(), source_row_bytes);

        // Horizontal pass: each target pixel from its span of the summed row.
        const uint16_t* levels = row_levels_.data();
        uint8_t* out = target.Row(y);
        for (int x = 0; x < wd; ++x) {
            const size_t xi = static_cast<size_t>(x);
            const uint16_t* span = levels + static_cast<size_t>(columns_.first[xi]) * 3;
            const uint32_t* weights = columns_.weights.data() + columns_.offset[xi];
            const int count = columns_.count[xi];
            uint32_t r = 0, g = 0, b = 0;
            for (int k = 0; k < count; ++k) {
                const uint32_t w = weights[k];
                r += w * span[3 * k + 0];
                g += w * span[3 * k + 1];
                b += w * span[3 * k + 2];
            }
            // Levels carry 8 fraction bits and weights 16: round away 24 bits.
            out[3 * x + 0] = static_cast<uint8_t>((r + (1u << 23)) >> 24);
            out[3 * x + 1] = static_cast<uint8_t>((g + (1u << 23)) >> 24);
            out[3 * x + 2] = static_cast<uint8_t>((b + (1u << 23)) >> 24);
        }
    }
}

}  // namespace kestrova
