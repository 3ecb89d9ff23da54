#pragma once

#include <string>
#include <vector>

#include "conversion/ConversionPlanning.h"
#include "conversion/ConversionWorkspace.h"
#include "jpeg/EncoderSettings.h"
#include "jpeg/JpegMarkers.h"
#include "readers/PictureReader.h"

namespace kestrova {

// A JPEG output made as the source is decoded: each band of decoded rows is resampled in
// `buffers` as soon as the target rows it completes are known, and each target row goes to the
// encoder as soon as it is made, so neither the source nor the target is ever whole. The plan
// must need no turning. The stream ends in `encoded`; with `image`'s settings left as they
// were when decoding failed, and as `encoding` when encoding did.
void EncodeWhileDecoding(TargetBuffers& buffers, TJPEGImage& image, std::vector<uint8_t>& encoded,
                         const PlannedTarget& plan, const EncoderSettings& encoding,
                         const std::vector<JpegMarker>& markers, const ColourPlan& colours,
                         PictureReader& source, std::vector<std::string>* decoder_warnings);

}  // namespace kestrova
