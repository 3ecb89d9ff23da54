/*
 * Walks neighbouring boxes by their size fields, without descending: callers pass a box's body and
 * end to list its children.
 */
#include "readers/IsoBoxes.h"

#include <algorithm>

namespace kestrova {

std::vector<IsoBox> IsoBoxesIn(const ByteReader& file, uint64_t from, uint64_t to) {
    std::vector<IsoBox> boxes;
    to = std::min(to, file.Size());
    while (from < to && file.Has(from, 8)) {
        uint64_t size = *file.Number(from, 4);
        uint64_t header = 8;
        if (size == 1) {
            const std::optional<uint64_t> large = file.Number(from + 8, 8);
            if (!large) break;
            size = *large;
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        // A size below the header would end the box before its body, and a 64-bit size of 0 would
        // loop forever. Comparing with `to - from` avoids overflow in `from + size`.
        if (size < header || size > to - from) break;
        boxes.push_back({std::string(*file.Text(from + 4, 4)), from, from + header, from + size});
        from += size;
    }
    return boxes;
}

std::optional<IsoBox> FindIsoBox(const std::vector<IsoBox>& boxes, const char* type) {
    for (const IsoBox& box : boxes) {
        if (box.type == type) return box;
    }
    return std::nullopt;
}

}  // namespace kestrova
