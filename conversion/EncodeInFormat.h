#pragma once

#include <cstdint>
#include <vector>

#include "conversion/ImageConversion.h"
#include "picture/Bitmap.h"
#include "picture/PictureMetadata.h"
#include "writers/OutputFormat.h"

namespace kestrova {

// Encodes the whole upright `picture` in `format` with the kept metadata into `out`, through the
// format's writer: JPEG with `options.encoder`'s settings, WebP and AVIF lossless when asked,
// each with `options.effort` (with `alpha`, the transparency kept). With `options.size_limit`, at
// the highest quality up to `quality` that keeps within it (`trial` holds the other attempts);
// otherwise at `quality`. Returns the quality written.
int EncodeInFormat(OutputFormat format, const Bitmap& picture, const Bitmap* alpha, int quality,
                   const ConversionOptions& options, const PictureMetadata& kept,
                   std::vector<uint8_t>& out, std::vector<uint8_t>& trial);

}  // namespace kestrova
