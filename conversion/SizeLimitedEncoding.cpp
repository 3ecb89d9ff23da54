#include "conversion/SizeLimitedEncoding.h"

#include <algorithm>
#include <string>

#include "core/KestrovaError.h"

namespace kestrova {

int HighestQualityWithin(uint64_t limit, int highest_quality,
                         const std::function<void(int, std::vector<uint8_t>&)>& encode,
                         std::vector<uint8_t>& out, std::vector<uint8_t>& trial) {
    // The size grows with the quality, so the qualities that fit are those up to one edge:
    // `fits` always fits (0 standing for none found yet) and `too_big` never does.
    int fits = 0;
    int too_big = std::clamp(highest_quality, 1, 100) + 1;
    uint64_t smallest = 0;
    while (too_big - fits > 1) {
        const int quality = fits + (too_big - fits) / 2;
        encode(quality, trial);
        if (trial.size() <= limit) {
            fits = quality;
            out.swap(trial);  // the best so far
        } else {
            too_big = quality;
            if (quality == 1) smallest = trial.size();
        }
    }
    if (fits == 0) {
        throw KestrovaError("cannot be made as small as " + std::to_string(limit) +
                            " bytes: " + std::to_string(smallest) + " bytes at quality 1");
    }
    return fits;
}

}  // namespace kestrova
