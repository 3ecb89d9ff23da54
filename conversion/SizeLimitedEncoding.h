#pragma once

#include <functional>

#include <cstdint>
#include <vector>

namespace kestrova {

// The highest quality from 1 to `highest_quality` at which `encode(quality, bytes)` makes at
// most `limit` bytes, found by bisection: at most seven encodes for a range of 100. The bytes go
// to `out` (`trial` is a buffer for the other attempts). When even quality 1 is larger, raises
// "cannot be made as small as N bytes: M bytes at quality 1", and `out` holds nothing of use.
int HighestQualityWithin(uint64_t limit, int highest_quality,
                         const std::function<void(int, std::vector<uint8_t>&)>& encode,
                         std::vector<uint8_t>& out, std::vector<uint8_t>& trial);

}  // namespace kestrova
