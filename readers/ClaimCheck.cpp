/*
 * Throws when a picture's sides claim more pixels than its data could fill or than the limit
 * allows. Both checks divide rather than multiply the sides, so huge ones cannot wrap.
 */
#include "readers/ClaimCheck.h"

#include <string>

#include "core/KestrovaError.h"

namespace kestrova {

void CheckClaimPaidFor(const char* format, uint64_t width, uint64_t height, uint64_t data_bytes,
                       uint64_t pixels_per_byte) {
    // Held at the largest value instead of wrapping. At 128 pixels a byte, 100 bytes pay for
    // 12800: with a width of 1000 a height of 12 passes and 13 throws.
    const uint64_t payable = pixels_per_byte != 0 && data_bytes > UINT64_MAX / pixels_per_byte
                                 ? UINT64_MAX
                                 : data_bytes * pixels_per_byte;
    // width x height > payable, without a product that could wrap.
    if (width == 0 || height <= payable / width) return;
    throw KestrovaError(std::string("damaged ") + format + " file: " + std::to_string(data_bytes) +
                        " bytes of data cannot fill " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
}

void CheckDecodedWhole(uint64_t width, uint64_t height, const ReaderLimits& limits) {
    // A `max_pixels` of 0 sets no limit.
    if (limits.max_pixels == 0 || width == 0 || height <= limits.max_pixels / width) return;
    throw KestrovaError("a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is larger than --max-pixels allows (" +
                        PixelCountText(limits.max_pixels) + ")");
}

std::string PixelCountText(uint64_t pixels) {
    if (pixels < 1000000) return std::to_string(pixels) + " pixels";
    // Rounds down: 1999999 reads as 1 megapixels.
    return std::to_string(pixels / 1000000) + " megapixels";
}

}  // namespace kestrova
