#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

// Whether every picture the primary picture of a HEIF file is derived from (the tiles of a grid,
// the source of an identity or overlay, in turn) is an item the file declares as a picture.
// libheif stops the whole process on an assertion when one is not; the file is damaged. Reads the
// boxes of `file` only; anything malformed elsewhere is left to libheif.
bool HeifDerivationsResolve(const std::vector<uint8_t>& file);

}  // namespace kestrova
