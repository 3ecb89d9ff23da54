#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ByteReader.h"

namespace kestrova {

// One box of an ISO base media file (HEIF, AVIF): its type, where it starts, where its contents
// start and where it ends, as places in the file.
struct IsoBox {
    std::string type;
    uint64_t start = 0, body = 0, end = 0;
};

// The boxes from `from` to `to`, in order; stops at the first that does not fit. A box of size
// 0 reaches to `to`.
std::vector<IsoBox> IsoBoxesIn(const ByteReader& file, uint64_t from, uint64_t to);

// The first box of `type` among `boxes`, or nothing. A copy, so that it may be found in a list
// that does not outlive the call.
std::optional<IsoBox> FindIsoBox(const std::vector<IsoBox>& boxes, const char* type);

// The boxes inside a full box (one with a version and flags before its contents).
inline std::vector<IsoBox> IsoBoxesInFullBox(const ByteReader& file, const IsoBox& box) {
    return box.body + 4 <= box.end ? IsoBoxesIn(file, box.body + 4, box.end)
                                   : std::vector<IsoBox>{};
}

}  // namespace kestrova
