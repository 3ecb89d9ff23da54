#pragma once

#include <cstdint>

#include "conversion/JpegCodec.h"
#include "conversion/ResampleWeights.h"

namespace kestrova {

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

// The most memory converting the source `header` describes by `plan` holds, besides the
// compressed data read and written: the ring of decoded source rows, the resampler's tables and
// rows, the target (whole, with its upright copy, or the row in flight) and what the library
// holds to decode and to encode, including any whole-picture coefficient buffer. An upper
// estimate, asked for before anything large is allocated.
uint64_t ConversionMemoryBytes(const JpegHeader& header, const ConversionPlan& plan);

}  // namespace kestrova
