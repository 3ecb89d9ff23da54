#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// How a target pixel is made from the source pixels around it. Adding a filter is a value here
// and a row of the filter table (ResampleWeights.cpp): its weights and its taps.
enum class ResampleFilter {
    // The mean of the source area the target pixel covers, each source pixel weighted by the
    // part of it inside (the window's filter).
    Area,
    // Lanczos with three lobes, widened by the reduction factor when reducing so that it
    // removes what the target cannot hold: sharper than the area mean, without its moiré.
    Lanczos3,
};

// The weights of one axis: for each target index, `taps` consecutive source indices from
// `first` and their weights. Every target index has the same number of taps, so the inner loops
// have a fixed length; a shorter span is placed inside the axis with zero weights around it, and
// `span_first`/`count` say which source indices it really covers.
struct ResampleAxis {
    int taps = 0;
    std::vector<int> first;
    std::vector<int> span_first;
    std::vector<int> count;
    std::vector<float> weights;  // `taps` per target index; they add up to one
    // Filters summed in fixed point only: the same weights in units of 1 / kWeightOne, adding up to
    // exactly that, `fixed_stride` per target index: the taps, then zeros up to a multiple of eight
    // for vector code that reads eight taps at a time.
    int fixed_stride = 0;
    std::vector<int16_t> fixed_weights;
    int source_size = -1;
    int target_size = -1;
    int64_t covered_eighths = -1;
    ResampleFilter filter = ResampleFilter::Area;
};

// The filter --filter names ("area", "lanczos3"), or nothing; the names between `separator`s.
std::optional<ResampleFilter> ResampleFilterNamed(std::string_view name);
std::string ResampleFilterNames(std::string_view separator);

// Whether a filter's passes sum in 16-bit fixed point (FixedPointPasses.h), for its many taps,
// rather than in single precision.
bool SumsInFixedPoint(ResampleFilter filter);

// Builds `axis` for these sizes, unless it already holds them. The target covers the source's
// first `covered_eighths` / 8 pixels: all of them when it is 0, less for a source decoded at a
// reduced scale whose last pixel stands for only part of one.
void BuildResampleAxis(ResampleFilter filter, int source_size, int target_size, ResampleAxis& axis,
                       int64_t covered_eighths = 0);

// The most taps an axis of these sizes can have: what the memory check counts.
uint64_t MostResampleTaps(ResampleFilter filter, uint64_t source_size, uint64_t target_size);

}  // namespace kestrova
