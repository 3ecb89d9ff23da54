#include "conversion/resample/ResampleWeights.h"

#include <algorithm>
#include <cmath>

#include "conversion/resample/FixedPointPasses.h"

namespace kestrova {

namespace {

// Area: positions are measured in units of 1 / target_size source pixels, so every boundary
// is an integer: target pixel t spans [t * Ws, (t + 1) * Ws), source pixel s [s * Wd, (s + 1) *
// Wd). Weights are multiples of 1/65536 whose sum is exactly 1, so every partial sum of a
// uniform picture is exact in single precision and a uniform picture stays exactly uniform.
// A target covering only `covered_eighths` / 8 source pixels is measured in units 8 times
// smaller: Ws is then covered_eighths, and a source pixel 8 * target_size of them.
void BuildAreaAxis(int source_size, int target_size, int64_t covered_eighths, ResampleAxis& axis) {
    const size_t n = static_cast<size_t>(target_size);
    const bool whole = covered_eighths == int64_t{source_size} * 8;
    const int64_t ws = whole ? source_size : covered_eighths;           // a target pixel's span
    const int64_t wd = whole ? target_size : int64_t{target_size} * 8;  // a source pixel's
    int taps = 1;
    for (size_t t = 0; t < n; ++t) {
        const int64_t first = int64_t(t) * ws / wd;
        const int64_t last = (int64_t(t + 1) * ws - 1) / wd;
        axis.span_first[t] = static_cast<int>(first);
        axis.count[t] = static_cast<int>(last - first + 1);
        taps = std::max(taps, static_cast<int>(last - first + 1));
    }
    taps = std::min<int>(taps, source_size);
    axis.taps = taps;
    axis.weights.assign(n * static_cast<size_t>(taps), 0.0f);

    constexpr uint64_t kOne = uint64_t{1} << 16;
    for (size_t t = 0; t < n; ++t) {
        const int64_t begin = int64_t(t) * ws;
        const int64_t end = begin + ws;
        const int first = axis.span_first[t];
        const int start = std::min(first, source_size - taps);
        float* weights = axis.weights.data() + t * static_cast<size_t>(taps);
        // Cumulative rounding: each weight is the difference of rounded running sums, so the
        // weights add up to exactly one and no error builds up along a wide span.
        int64_t covered = 0;
        uint64_t previous = 0;
        for (int s = first; s < first + axis.count[t]; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * wd) - std::max(begin, s * wd);
            covered += overlap;
            const uint64_t running =
                (static_cast<uint64_t>(covered) * kOne + static_cast<uint64_t>(ws) / 2) /
                static_cast<uint64_t>(ws);
            weights[s - start] = static_cast<float>(running - previous) / static_cast<float>(kOne);
            previous = running;
        }
        axis.first[t] = start;
    }
}

constexpr double kLobes = 3.0;

double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= kLobes) return 0.0;
    const double pi_x = M_PI * x;
    // sin(3t) = 3 sin(t) - 4 sin(t)^3: one sine a tap, where the axes of a photograph take
    // tens of thousands.
    const double s = std::sin(pi_x / kLobes);
    return kLobes * (3.0 * s - 4.0 * s * s * s) * s / (pi_x * pi_x);
}

// Lanczos3: target pixel t is centred on source position (t + 1/2) * Ws / Wd - 1/2, Ws being
// the source's extent the target covers (covered_eighths / 8 pixels). Reducing,
// the kernel is stretched by Ws / Wd, so it spans that many more source pixels and passes only
// what the target can hold. Source indices beyond an edge count as the edge pixel (their
// weights are added to it), and each target pixel's weights are scaled to add up to one, so a
// uniform picture stays uniform.
void BuildLanczos3Axis(int source_size, int target_size, int64_t covered_eighths,
                       ResampleAxis& axis) {
    const size_t n = static_cast<size_t>(target_size);
    const double ratio =
        static_cast<double>(covered_eighths) / 8.0 / static_cast<double>(target_size);
    const double stretch = std::max(1.0, ratio);
    const double support = kLobes * stretch;
    std::vector<std::vector<double>> spans(n);
    int taps = 1;
    for (size_t t = 0; t < n; ++t) {
        const double centre = (static_cast<double>(t) + 0.5) * ratio - 0.5;
        const int lo = static_cast<int>(std::ceil(centre - support));
        const int hi = static_cast<int>(std::floor(centre + support));
        const int first = std::clamp(lo, 0, source_size - 1);
        const int last = std::clamp(hi, 0, source_size - 1);
        std::vector<double>& span = spans[t];
        span.assign(static_cast<size_t>(last - first + 1), 0.0);
        double total = 0.0;
        for (int s = lo; s <= hi; ++s) {
            const double weight = Lanczos3((s - centre) / stretch);
            span[static_cast<size_t>(std::clamp(s, first, last) - first)] += weight;
            total += weight;
        }
        for (double& weight : span) weight /= total;
        axis.span_first[t] = first;
        axis.count[t] = last - first + 1;
        taps = std::max(taps, last - first + 1);
    }
    axis.taps = taps;
    axis.weights.assign(n * static_cast<size_t>(taps), 0.0f);
    axis.fixed_stride = (taps + 7) / 8 * 8;
    axis.fixed_weights.assign(n * static_cast<size_t>(axis.fixed_stride), 0);
    for (size_t t = 0; t < n; ++t) {
        const int start = std::min(axis.span_first[t], source_size - taps);
        const size_t offset = static_cast<size_t>(axis.span_first[t] - start);
        const size_t at = t * static_cast<size_t>(taps) + offset;
        const size_t fixed_at = t * static_cast<size_t>(axis.fixed_stride) + offset;
        // Cumulative rounding, as for the area weights: the fixed-point weights add up to
        // exactly one, so a uniform picture stays exactly uniform.
        double running = 0.0;
        int64_t previous = 0;
        for (size_t k = 0; k < spans[t].size(); ++k) {
            axis.weights[at + k] = static_cast<float>(spans[t][k]);
            running += spans[t][k];
            const auto rounded = static_cast<int64_t>(std::llround(running * kWeightOne));
            axis.fixed_weights[fixed_at + k] = static_cast<int16_t>(rounded - previous);
            previous = rounded;
        }
        axis.first[t] = start;
    }
}

uint64_t AreaTaps(uint64_t source_size, uint64_t target_size) {
    return std::min(source_size, (source_size + target_size - 1) / target_size + 1);
}

uint64_t Lanczos3Taps(uint64_t source_size, uint64_t target_size) {
    // Six source pixels a target pixel, times the reduction, and one for the ends.
    const uint64_t width = std::max<uint64_t>(6, (6 * source_size + target_size - 1) / target_size);
    return std::min(source_size, width + 1);
}

// The filter table: a row a filter, with how its weights are made, how many taps they can take
// and whether its passes sum in fixed point.
struct FilterRow {
    ResampleFilter filter;
    std::string_view name;  // as --filter takes it
    bool fixed_point;       // many taps: summed in 16-bit fixed point, else in single precision
    void (*build)(int source_size, int target_size, int64_t covered_eighths, ResampleAxis& axis);
    uint64_t (*most_taps)(uint64_t source_size, uint64_t target_size);
};

constexpr FilterRow kFilters[] = {
    {ResampleFilter::Area, "area", false, BuildAreaAxis, AreaTaps},
    {ResampleFilter::Lanczos3, "lanczos3", true, BuildLanczos3Axis, Lanczos3Taps},
};

const FilterRow& RowOf(ResampleFilter filter) {
    for (const FilterRow& row : kFilters) {
        if (row.filter == filter) return row;
    }
    return kFilters[0];
}

}  // namespace

bool SumsInFixedPoint(ResampleFilter filter) { return RowOf(filter).fixed_point; }

std::optional<ResampleFilter> ResampleFilterNamed(std::string_view name) {
    for (const FilterRow& row : kFilters) {
        if (row.name == name) return row.filter;
    }
    return std::nullopt;
}

std::string ResampleFilterNames(std::string_view separator) {
    std::string names;
    for (const FilterRow& row : kFilters) {
        if (!names.empty()) names += separator;
        names += row.name;
    }
    return names;
}

void BuildResampleAxis(ResampleFilter filter, int source_size, int target_size, ResampleAxis& axis,
                       int64_t covered_eighths) {
    if (covered_eighths <= 0) covered_eighths = int64_t{source_size} * 8;
    if (axis.source_size == source_size && axis.target_size == target_size &&
        axis.filter == filter && axis.covered_eighths == covered_eighths) {
        return;
    }
    const size_t n = static_cast<size_t>(target_size);
    axis.first.assign(n, 0);
    axis.span_first.assign(n, 0);
    axis.count.assign(n, 0);
    RowOf(filter).build(source_size, target_size, covered_eighths, axis);
    axis.source_size = source_size;
    axis.target_size = target_size;
    axis.covered_eighths = covered_eighths;
    axis.filter = filter;
}

uint64_t MostResampleTaps(ResampleFilter filter, uint64_t source_size, uint64_t target_size) {
    if (target_size == 0) return 1;
    return RowOf(filter).most_taps(source_size, target_size);
}

}  // namespace kestrova
