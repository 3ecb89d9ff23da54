#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

// An EXIF block: its TIFF structure, from the byte order mark on (JPEG's "Exif\0\0" prefix
// is the container's, not the block's). Reading never fails:
// anything malformed (wrong byte order mark, offsets past the end, wrong types) reads as
// absent.

// The orientation tag of the first image (1 to 8), or 1 when there is none or it is unreadable.
int ExifOrientation(const std::vector<uint8_t>& block);

// Every orientation value a reader may take for the picture: those of all orientation entries
// in the first image's IFD and in the Exif IFD, in the order found (entries of another form
// read as 0).
std::vector<int> ExifOrientationValues(const std::vector<uint8_t>& block);

// One value to be rewritten in place: `size` bytes at `offset` in the block.
struct ExifWrite {
    size_t offset;
    size_t size;
    uint32_t value;
};

// What marking a picture written upright at `width` x `height` rewrites: every orientation entry
// a reader may take (ExifOrientationValues) to 1, where present the EXIF pixel dimensions to the
// new size, and the first IFD's link to the thumbnail's IFD to 0: the thumbnail still shows the
// picture turned, so it goes. Each write lands in its own entry's value field (or that link) and
// on no byte of the structure's other parts (the header, any IFD's count, entries and other
// links, any value stored apart). Nothing when that cannot be had: IFDs that overlap each other or
// a stored value, or an orientation entry that cannot hold a 1; the block then cannot be marked
// safely. An empty plan for a block that is not a TIFF structure.
std::optional<std::vector<ExifWrite>> PlanExifUpright(const std::vector<uint8_t>& block, int width,
                                                      int height);

// Carries out PlanExifUpright in place; false, with nothing changed, when it has no plan.
bool MarkExifUpright(std::vector<uint8_t>& block, int width, int height);

// Sets the EXIF pixel dimensions, where present, to the size of a picture written at another
// size, leaving its orientation as it is; false, with nothing changed, when that cannot be done
// safely (as for PlanExifUpright).
bool SetExifPixelSize(std::vector<uint8_t>& block, int width, int height);

// Sets the XMP packet's tiff:Orientation (attribute or element, a single digit) to 1 in place;
// nothing else changes, the length least of all.
void MarkXmpUpright(std::vector<uint8_t>& packet);

}  // namespace kestrova
