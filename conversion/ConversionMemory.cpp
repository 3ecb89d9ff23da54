#include "conversion/ConversionMemory.h"

#include <algorithm>

#include "conversion/ResampleWhileDecoding.h"
#include "core/MemoryBudget.h"
#include "jpeg/JpegCodec.h"

namespace kestrova {

namespace {

// Rows of decoded source held besides those one target row needs: a band being decoded.
constexpr uint64_t kSpareSourceRows = 32;

// The parts of a count of bytes added up, saturating rather than wrapping round.
uint64_t Sum(std::initializer_list<uint64_t> parts) {
    uint64_t total = 0;
    for (const uint64_t part : parts) total = SaturatingAdd(total, part);
    return total;
}

}  // namespace

uint64_t ConversionMemoryBytes(const SourceMemory& header, const ConversionPlan& plan) {
    const uint64_t width = static_cast<uint64_t>(std::max(header.width, 0));
    const uint64_t height = static_cast<uint64_t>(std::max(header.height, 0));
    const uint64_t target_width = static_cast<uint64_t>(std::max(plan.target_width, 0));
    const uint64_t target_height = static_cast<uint64_t>(std::max(plan.target_height, 0));
    const bool resampling = width > 0 && height > 0 && target_width > 0 && target_height > 0;

    // One byte a pixel for grey (indexed), three otherwise.
    const uint64_t source_pixel_bytes = header.components == 1 ? 1 : 3;
    const uint64_t row_taps = resampling ? MostResampleTaps(plan.filter, height, target_height) : 0;
    const uint64_t column_taps =
        resampling ? MostResampleTaps(plan.filter, width, target_width) : 0;
    const uint64_t ring_rows = std::min(height, row_taps + kSpareSourceRows);
    const uint64_t ring_width =
        static_cast<uint64_t>(ResampleWhileDecoding::RingWidth(std::max(header.width, 0)));
    const uint64_t ring = SaturatingProduct(SaturatingProduct(ring_width, source_pixel_bytes),
                                            std::max<uint64_t>(ring_rows, 1));
    // The summed row in floats, grey rows expanded to RGB, and the weight tables of both axes
    // (per tap a float and a fixed-point weight, the latter padded to eights; three indices a
    // target pixel).
    const uint64_t resampler =
        resampling ? Sum({SaturatingProduct(width, 3 * sizeof(float)),
                          SaturatingProduct(SaturatingProduct(width, 3), row_taps),
                          SaturatingProduct(target_width, SaturatingAdd(column_taps, 4) * 8),
                          SaturatingProduct(target_height, SaturatingAdd(row_taps, 4) * 8)})
                   : 0;
    const uint64_t target_pixels = SaturatingProduct(target_width, target_height);
    // Held whole, the target and its upright copy; otherwise one row.
    const uint64_t target = plan.whole_target ? SaturatingProduct(target_pixels, 6)
                                              : SaturatingProduct(target_width, 3);
    const int w = plan.target_width, h = plan.target_height;
    // A turned target is encoded with its sides swapped.
    uint64_t encoder = 0;
    if (resampling) {
        encoder = EncoderMemoryBytes(w, h, plan.encoder);
        if (plan.whole_target) encoder = std::max(encoder, EncoderMemoryBytes(h, w, plan.encoder));
    }
    return Sum({ring, resampler, target, header.decoder_bytes, encoder});
}

uint64_t WithAlphaKept(uint64_t bytes, uint64_t decoder_bytes) {
    return 2 * bytes - std::min(bytes, decoder_bytes);
}

}  // namespace kestrova
