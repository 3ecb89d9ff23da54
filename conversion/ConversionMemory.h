#pragma once

#include <cstdint>

#include "conversion/resample/ResampleWeights.h"
#include "jpeg/EncoderSettings.h"

namespace kestrova {

// What decoding a source holds: the picture's size, its decoded colours (1 grey, one byte a
// pixel; 3 or 4 become RGB) and what its library holds besides the rows handed on.
struct SourceMemory {
    int width = 0;
    int height = 0;
    int components = 3;
    uint64_t decoder_bytes = 0;
};

// How the conversion of one picture will hold it.
struct ConversionPlan {
    // The target as the picture is stored (before any turning).
    int target_width = 0;
    int target_height = 0;
    // The target is held whole (to be turned upright before it is encoded); otherwise each
    // target row goes to the encoder as soon as it is made.
    bool whole_target = false;
    EncoderSettings encoder;  // of the output
    ResampleFilter filter = ResampleFilter::Area;
};

// The most memory converting `source` by `plan` holds, besides the
// compressed data read and written: the ring of decoded source rows, the resampler's tables and
// rows, the target (whole, with its upright copy, or the row in flight) and what the library
// holds to decode and to encode, including any whole-picture coefficient buffer. An upper
// estimate, asked for before anything large is allocated.
uint64_t ConversionMemoryBytes(const SourceMemory& source, const ConversionPlan& plan);

// What a conversion that holds `bytes` holds when it keeps transparency: a second ring of rows
// and target of the same sizes, the decoder's `decoder_bytes` once.
uint64_t WithAlphaKept(uint64_t bytes, uint64_t decoder_bytes);

}  // namespace kestrova
