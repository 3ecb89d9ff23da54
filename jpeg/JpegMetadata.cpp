/*
 * Turns JPEG marker segments into neutral metadata blocks and back again. On the way in, segments
 * are classified by MetadataKindOf, filtered by the requested kinds, and stripped of their
 * identifying prefix; on the way out, the block's kind selects the marker code and the prefix to
 * put back. Both directions use the same prefix constants and keep the order of their input. ICC
 * chunks stay separate blocks that carry their own numbers, and only an oversized whole profile is
 * split anew. The functions share no state.
 */
#include "jpeg/JpegMetadata.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/ByteReader.h"

namespace kestrova {

namespace {

using namespace std::string_view_literals;

// What comes before the block itself in each kind's segment.
constexpr std::string_view kExifPrefix = "Exif\0\0"sv;
// The sv suffix keeps the closing zero byte in the length (29 here), which a conversion from a
// plain C string would drop. These prefixes must match the ones MetadataKindOf tests, because
// their sizes decide how many bytes are cut off.
constexpr std::string_view kXmpPrefix = "http://ns.adobe.com/xap/1.0/\0"sv;
constexpr std::string_view kExtendedXmpPrefix = "http://ns.adobe.com/xmp/extension/\0"sv;
constexpr std::string_view kIptcPrefix = "Photoshop 3.0\0"sv;
constexpr std::string_view kIccPrefix = "ICC_PROFILE\0"sv;
constexpr size_t kIccChunkHeader = kIccPrefix.size() + 2;  // then sequence number and count
// 65533 - (12 + 2) = 65519 profile bytes fit in one segment.
constexpr size_t kIccChunk = kMaxMarkerPayload - kIccChunkHeader;

bool StartsWith(const std::vector<uint8_t>& payload, std::string_view prefix) {
    return BytesStartWith(payload.data(), payload.size(), prefix);
}

}  // namespace

PictureMetadata MetadataOfStream(const std::vector<uint8_t>& stream, unsigned kinds) {
    return MetadataOfSegments(MetadataMarkers(stream, kinds), kinds);
}

namespace {

// The payload must be at least as long as the prefix, or the start iterator would pass the end.
// MetadataKindOf has matched the prefix before this is called.
MetadataBlock After(MetadataKind kind, const std::vector<uint8_t>& payload,
                    std::string_view prefix) {
    return {kind, std::vector<uint8_t>(payload.begin() + static_cast<ptrdiff_t>(prefix.size()),
                                       payload.end())};
}

void AddSegment(std::vector<JpegMarker>& segments, int code, std::string_view prefix,
                const std::vector<uint8_t>& bytes) {
    // The longest prefix is 35 bytes, so the subtraction cannot wrap. With the 6-byte EXIF prefix,
    // 65527 bytes still fit and 65528 are dropped without an error.
    if (bytes.size() > kMaxMarkerPayload - prefix.size()) return;
    JpegMarker segment;
    segment.code = code;
    segment.payload.assign(prefix.begin(), prefix.end());
    segment.payload.insert(segment.payload.end(), bytes.begin(), bytes.end());
    segments.push_back(std::move(segment));
}

void AddProfileChunks(std::vector<JpegMarker>& segments, const std::vector<uint8_t>& profile) {
    // Rounds up: 100000 bytes give (100000 + 65518) / 65519 = 2 chunks, of 65519 and 34481 bytes.
    const size_t chunks = (profile.size() + kIccChunk - 1) / kIccChunk;
    // The count is stored in one byte, so a profile needing 256 chunks is left out whole, not cut
    // short.
    if (profile.empty() || chunks > 255) return;
    for (size_t i = 0; i < chunks; ++i) {
        JpegMarker segment;
        segment.code = 0xE2;
        segment.payload.assign(kIccPrefix.begin(), kIccPrefix.end());
        // Sequence numbers start at 1, so the last chunk's number equals the count.
        segment.payload.push_back(static_cast<uint8_t>(i + 1));
        segment.payload.push_back(static_cast<uint8_t>(chunks));
        const size_t begin = i * kIccChunk;
        const size_t end = std::min(profile.size(), begin + kIccChunk);
        segment.payload.insert(segment.payload.end(),
                               profile.begin() + static_cast<ptrdiff_t>(begin),
                               profile.begin() + static_cast<ptrdiff_t>(end));
        segments.push_back(std::move(segment));
    }
}

}  // namespace

PictureMetadata MetadataOfSegments(const std::vector<JpegMarker>& segments, unsigned kinds) {
    PictureMetadata metadata;
    for (const JpegMarker& segment : segments) {
        const unsigned kind = MetadataKindOf(segment);
        // An unrecognised segment has kind 0 and is skipped here whatever kinds holds.
        if ((kind & kinds) == 0) continue;
        const std::vector<uint8_t>& payload = segment.payload;
        switch (kind) {
            case kMetadataExif:
                metadata.blocks.push_back(After(kMetadataExif, payload, kExifPrefix));
                break;
            case kMetadataXmp:
                if (StartsWith(payload, kXmpPrefix)) {
                    metadata.blocks.push_back(After(kMetadataXmp, payload, kXmpPrefix));
                } else {
                    // The kind is XMP for just two prefixes, so failing the first test means the
                    // extended one. The flag lets SegmentsOfMetadata choose the same prefix again.
                    metadata.blocks.push_back(After(kMetadataXmp, payload, kExtendedXmpPrefix));
                    metadata.blocks.back().extended_xmp = true;
                }
                break;
            case kMetadataIptc:
                metadata.blocks.push_back(After(kMetadataIptc, payload, kIptcPrefix));
                break;
            case kMetadataComment: metadata.blocks.push_back({kMetadataComment, payload}); break;
            case kMetadataIcc:
                // Each chunk a piece where it stands, so that JPEG gets the same segments back.
                if (payload.size() >= kIccChunkHeader) {
                    metadata.blocks.push_back(After(kMetadataIcc, payload, kIccPrefix));
                    MetadataBlock& piece = metadata.blocks.back();
                    // MetadataKindOf checks only the 12 prefix bytes, so the size test above is
                    // what guarantees these two number bytes exist. They move into piece and
                    // pieces, leaving pure profile data.
                    piece.bytes.erase(piece.bytes.begin(), piece.bytes.begin() + 2);
                    piece.piece = payload[kIccPrefix.size()];
                    piece.pieces = payload[kIccPrefix.size() + 1];
                }
                break;
            default: break;
        }
    }
    return metadata;
}

std::vector<JpegMarker> SegmentsOfMetadata(const PictureMetadata& metadata) {
    std::vector<JpegMarker> segments;
    for (const MetadataBlock& block : metadata.blocks) {
        switch (block.kind) {
            case kMetadataExif: AddSegment(segments, 0xE1, kExifPrefix, block.bytes); break;
            case kMetadataXmp:
                AddSegment(segments, 0xE1, block.extended_xmp ? kExtendedXmpPrefix : kXmpPrefix,
                           block.bytes);
                break;
            case kMetadataIptc: AddSegment(segments, 0xED, kIptcPrefix, block.bytes); break;
            case kMetadataComment: AddSegment(segments, 0xFE, {}, block.bytes); break;
            case kMetadataIcc:
                // Only a block marked 1 of 1 is split. At 65519 bytes or fewer it takes the branch
                // below and becomes a single segment.
                if (block.pieces == 1 && block.piece == 1 && block.bytes.size() > kIccChunk) {
                    AddProfileChunks(segments, block.bytes);
                } else if (block.piece >= 0 && block.piece <= 255 && block.pieces >= 0 &&
                           block.pieces <= 255) {
                    // The range test keeps these casts from changing a number. Zero passes too, so
                    // a chunk read with odd numbering is written back with the same two bytes.
                    const uint8_t numbers[] = {static_cast<uint8_t>(block.piece),
                                               static_cast<uint8_t>(block.pieces)};
                    std::vector<uint8_t> chunk(numbers, numbers + 2);
                    chunk.insert(chunk.end(), block.bytes.begin(), block.bytes.end());
                    AddSegment(segments, 0xE2, kIccPrefix, chunk);
                }
                break;
            default: break;
        }
    }
    return segments;
}

}  // namespace kestrova
