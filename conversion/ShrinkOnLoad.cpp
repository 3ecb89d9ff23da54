/*
 * Tries the reduced decode scales from the smallest up.
 */
#include "conversion/ShrinkOnLoad.h"

#include <cstdint>

#include "picture/DecodedRowSink.h"

namespace kestrova {

int ShrinkOnLoadEighths(int source_width, int source_height, int target_width, int target_height) {
    if (source_width <= 0 || source_height <= 0 || target_width <= 0 || target_height <= 0) {
        return 8;
    }
    for (int eighths = 1; eighths < 8; ++eighths) {
        // For 4000 x 3000 to 800 x 600, 3/8 leaves 1500, under 1600, so 4 is returned. Doubling in
        // 64 bits cannot overflow.
        if (ScaledSide(source_width, eighths) >= 2 * int64_t{target_width} &&
            ScaledSide(source_height, eighths) >= 2 * int64_t{target_height}) {
            return eighths;
        }
    }
    return 8;
}

}  // namespace kestrova
