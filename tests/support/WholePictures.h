#pragma once

// Whole-picture forms of what the program does row by row or from a file, for tests and
// benchmarks that hold a picture in memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/ConversionWorkspace.h"
#include "conversion/ImageConversion.h"
#include "conversion/resample/Resampler.h"
#include "jpeg/JpegMarkers.h"
#include "picture/Bitmap.h"
#include "readers/PictureFormats.h"

namespace kestrova::testing {

// `source` resampled onto the whole of `target` (its size set already), row by row as the
// conversion does it.
void ResampleWhole(Resampler& resampler, const Bitmap& source, Bitmap& target,
                   ResampleFilter filter = ResampleFilter::Area);
void ResampleWhole(const Bitmap& source, Bitmap& target,
                   ResampleFilter filter = ResampleFilter::Area);

// The conversion of the JPEG stream loaded into `workspace.image`, as a file's conversion goes:
// a JPEG output becomes the image's compressed data, another format's is in
// `workspace.encoded`. Returns the size made, the quality written and the warnings.
struct ConvertedPicture {
    std::vector<std::string> warnings;
    int width = 0;  // the picture made, upright
    int height = 0;
    int quality = 0;
};
ConvertedPicture ConvertLoadedPicture(ConversionWorkspace& workspace,
                                      const ConversionOptions& options);

// The format of a file by its first bytes, as the program tells them apart.
SourceFormat DetectSourceFormat(const uint8_t* bytes, size_t size);

// The ICC profile of the APP2 "ICC_PROFILE" chunks among `segments`, joined in sequence order;
// empty when there is none or its sequence is broken.
std::vector<uint8_t> EmbeddedIccProfile(const std::vector<JpegMarker>& segments);

// Where the first scan's data starts in a whole stream (FirstScanSearch over all of it).
size_t FirstScanOffset(const uint8_t* stream, size_t size);

}  // namespace kestrova::testing
