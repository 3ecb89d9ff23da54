// Arbitrary bytes as an EXIF block to be marked upright, and as an XMP packet. Checks what the
// marking promises, not just that it survives: after marking, every orientation a reader finds
// is 1; the block keeps its length, and every byte outside the planned value fields is unchanged;
// a block that cannot be marked safely is left exactly as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "picture/ExifBlock.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    const std::vector<uint8_t> before(data, data + size);
    const int width = static_cast<int>(size % 70000);
    const int height = static_cast<int>((size * 7) % 70000);

    std::vector<uint8_t> block = before;
    const std::optional<std::vector<ExifWrite>> plan = PlanExifUpright(block, width, height);
    const bool marked = MarkExifUpright(block, width, height);
    Require(marked == plan.has_value());
    Require(block.size() == before.size());
    if (!plan) {
        Require(block == before);
    } else {
        std::vector<bool> planned(block.size(), false);
        for (const ExifWrite& write : *plan) {
            Require(write.size == 2 || write.size == 4);
            Require(write.offset <= block.size() && write.size <= block.size() - write.offset);
            for (size_t k = 0; k < write.size; ++k) {
                Require(!planned[write.offset + k]);  // no two writes share a byte
                planned[write.offset + k] = true;
            }
        }
        for (size_t i = 0; i < block.size(); ++i) Require(planned[i] || block[i] == before[i]);
        for (const int orientation : ExifOrientationValues(block)) Require(orientation == 1);
        Require(ExifOrientation(block) == 1);
    }

    std::vector<uint8_t> packet = before;
    MarkXmpUpright(packet);
    Require(packet.size() == before.size());
    for (size_t i = 0; i < packet.size(); ++i) {
        Require(packet[i] == before[i] ||
                (packet[i] == '1' && before[i] >= '2' && before[i] <= '8'));
    }
    return 0;
}
