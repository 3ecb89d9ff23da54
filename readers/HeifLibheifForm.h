#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

// A valid HEIF file that Debian's libheif (1.15) refuses put in a form it reads; nothing when
// `file` needs no change. A reference of content description, auxiliary picture or thumbnail
// that names several targets, as iPhones write from iOS 18 on, makes libheif refuse the whole
// file ("Metadata not correctly assigned to image"): it is split into one reference a target,
// the primary picture's first (libheif takes the first), so the primary keeps its EXIF.
// The picture data stays where it is: the old 'meta' box becomes a 'free' box and the rewritten
// one is added at the end of the file, so no offset into the file changes.
std::optional<std::vector<uint8_t>> HeifInLibheifForm(const std::vector<uint8_t>& file,
                                                      uint64_t primary);

}  // namespace kestrova
