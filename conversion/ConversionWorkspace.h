#pragma once

#include "conversion/resample/Resampler.h"
#include "jpeg/TJPEGImage.h"
#include "picture/Bitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrova {

// What one target is made in: the ring of decoded source rows, the target picture, its upright
// copy (when a picture is stored turned) and the resampler's weights; and for transparency
// kept for formats that have it, the same again for the alpha of each pixel, resampled as the
// colours are (in all three channels of an RGB picture, as the resampler takes RGB).
struct TargetBuffers {
    Bitmap source_rows;
    Bitmap target;
    Bitmap upright;
    Resampler resampler;
    Bitmap alpha_rows;
    Bitmap alpha_target;
    Bitmap alpha_upright;
    Resampler alpha_resampler;
};

// What one converting thread keeps from file to file, so that a run allocates its large
// buffers once: the image object (which also keeps the quality of the last file that set one),
// the buffers of a single output's target, and those of each size of an image set.
struct ConversionWorkspace : TargetBuffers {
    TJPEGImage image;
    std::vector<uint8_t> encoded;        // the stream being encoded, handed to the image when done
    std::vector<uint8_t> trial_encoded;  // another try, when a size limit is searched for
    std::vector<std::unique_ptr<TargetBuffers>> set_branches;  // one per size of a set
};

}  // namespace kestrova
