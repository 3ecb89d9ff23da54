#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/PictureMetadata.h"

namespace kestrova {

// A marker segment of a JPEG stream: its code (0xE1 for APP1, 0xFE for COM...) and its payload,
// the bytes after the two length bytes.
struct JpegMarker {
    int code = 0;
    std::vector<uint8_t> payload;
};

// The largest payload a marker segment can hold: its length field counts itself.
inline constexpr size_t kMaxMarkerPayload = 65533;

// The metadata segments of the given kinds before the first scan of `stream`, in stream order,
// byte for byte. A damaged stream gives what could be read before the damage; nothing raises.
std::vector<JpegMarker> MetadataMarkers(const std::vector<uint8_t>& stream, unsigned kinds);

// Where the entropy-coded data of the first scan starts in a stream of which `size` bytes are at
// hand: just past its SOS segment. 0 while the bytes at hand end before that; SIZE_MAX when the
// stream does not follow the marker structure up to there. For a stream that arrives piece by
// piece: each call is given all the bytes at hand (those of the calls before, then more) and
// goes on from where the last call stopped, so the whole search costs time in proportion to the
// stream's length, not its square.
// Whether a stream's one frame is Huffman-coded (baseline, extended or progressive) with 8-bit
// samples, read from its markers up to the first scan: the form other codecs take the
// coefficients of (none take arithmetic coding, 12 bits, lossless or hierarchical frames).
bool IsEightBitHuffmanFrame(const std::vector<uint8_t>& stream);

class FirstScanSearch {
public:
    size_t Find(const uint8_t* stream, size_t size);

private:
    size_t resume_ = 0;  // where the segment that ran past the bytes at hand starts
};

// The kind of a metadata segment (a MetadataKind bit), or 0 for any other segment.
unsigned MetadataKindOf(const JpegMarker& marker);

}  // namespace kestrova
