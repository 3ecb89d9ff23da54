#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

// The EXIF block of an APP1 marker ("Exif\0\0" then a TIFF structure). Reading never fails:
// anything malformed (wrong byte order mark, offsets past the end, wrong types) reads as
// absent.

// The orientation tag of the first image (1 to 8), or 1 when there is none or it is unreadable.
int ExifOrientation(const std::vector<uint8_t>& app1_payload);

// For a picture written upright at `width` x `height`: sets the orientation tag to 1 and, where
// present, the EXIF pixel dimensions to the new size, in place; nothing else changes. Tags that
// cannot be read are left as they are.
void MarkExifUpright(std::vector<uint8_t>& app1_payload, int width, int height);

}  // namespace kestrova
