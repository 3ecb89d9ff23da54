#pragma once

#include <cstdint>
#include <string>

#include "readers/PictureReader.h"

namespace kestrova {

// Refuses, from its header, a picture of `width` x `height` whose `data_bytes` could not fill
// it even at the format's best compression (`pixels_per_byte`): a few bytes must not buy
// minutes of decoding. Raises "damaged <format> file: N bytes of data cannot fill W x H pixels".
void CheckClaimPaidFor(const char* format, uint64_t width, uint64_t height, uint64_t data_bytes,
                       uint64_t pixels_per_byte);

// Refuses a picture decoded whole that has more pixels than `limits` allow: "a picture of W x H
// pixels is larger than --max-pixels allows (N megapixels)".
void CheckDecodedWhole(uint64_t width, uint64_t height, const ReaderLimits& limits);

// A limit on pixels in words: "268 megapixels", or "5000 pixels" below a million.
std::string PixelCountText(uint64_t pixels);

}  // namespace kestrova
