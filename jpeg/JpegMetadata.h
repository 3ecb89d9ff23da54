#pragma once

#include <cstdint>
#include <vector>

#include "jpeg/JpegMarkers.h"
#include "picture/PictureMetadata.h"

namespace kestrova {

// Metadata as JPEG carries it, to and from the neutral form every format shares.

// The metadata of the given kinds (MetadataKind bits) in `segments`, in their order: EXIF
// without its "Exif\0\0", XMP without its namespace, IPTC without "Photoshop 3.0\0", and the
// profile's APP2 chunks joined in sequence order where its first chunk stood. A profile whose
// sequence is broken (a chunk missing, repeated or numbered past the count) counts as none.
PictureMetadata MetadataOfSegments(const std::vector<JpegMarker>& segments, unsigned kinds);

// The same for the segments of a stream before its first scan.
PictureMetadata MetadataOfStream(const std::vector<uint8_t>& stream, unsigned kinds);

// The segments that carry `metadata` in a JPEG stream, in its order; a whole profile in APP2
// chunks of at most 65519 bytes, a piece of one as the chunk it numbers. A block too large for
// JPEG's segments (EXIF, XMP, IPTC or a comment over 64 KB, a profile of more than 255 chunks) is
// left out.
std::vector<JpegMarker> SegmentsOfMetadata(const PictureMetadata& metadata);

}  // namespace kestrova
