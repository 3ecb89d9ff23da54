#include "jpeg/JpegMarkers.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/ByteReader.h"

namespace kestrova {

namespace {

// The kind of a segment, or 0 for one that is not metadata we carry.
unsigned KindOf(int code, const uint8_t* payload, size_t size) {
    using namespace std::string_view_literals;
    switch (code) {
        case 0xE1:
            if (BytesStartWith(payload, size, "Exif\0\0"sv)) return kMetadataExif;
            if (BytesStartWith(payload, size, "http://ns.adobe.com/xap/1.0/\0"sv) ||
                BytesStartWith(payload, size, "http://ns.adobe.com/xmp/extension/\0"sv)) {
                return kMetadataXmp;
            }
            return 0;
        case 0xE2: return BytesStartWith(payload, size, "ICC_PROFILE\0"sv) ? kMetadataIcc : 0u;
        case 0xED: return BytesStartWith(payload, size, "Photoshop 3.0\0"sv) ? kMetadataIptc : 0u;
        case 0xFE: return kMetadataComment;
        default: return 0;
    }
}

unsigned KindOf(const JpegMarker& marker) {
    return KindOf(marker.code, marker.payload.data(), marker.payload.size());
}

}  // namespace

unsigned MetadataKindOf(const JpegMarker& marker) { return KindOf(marker); }

namespace {

// How a walk over the marker segments before the first scan ended.
enum class WalkEnd {
    FirstScan,   // at the first scan's header, whole
    EndOfImage,  // at an end-of-image marker, before any scan
    OutOfBytes,  // the bytes at hand end first
    NotMarkers,  // the bytes do not follow the marker structure
};

struct SegmentWalk {
    WalkEnd end;
    size_t offset;  // for FirstScan: just past the scan's header
};

// Calls on_segment(code, payload, payload_size) for each whole segment with a length after SOI,
// in order, up to the first scan. A walk may start at a segment boundary past SOI, where an
// earlier walk over fewer bytes ran out of them.
template <typename F>
SegmentWalk WalkSegments(const uint8_t* s, size_t size, F&& on_segment, size_t start = 0) {
    const ByteReader bytes(s, size);
    uint64_t i = start;
    if (start == 0) {
        if (size < 2) return {WalkEnd::OutOfBytes, 0};
        if (bytes.Number(0, 2) != 0xFFD8u) return {WalkEnd::NotMarkers, 0};
        i = 2;
    }
    while (bytes.Has(i, 4)) {
        if (*bytes.Number(i, 1) != 0xFF) return {WalkEnd::NotMarkers, i};  // no marker here
        const int code = int(*bytes.Number(i + 1, 1));
        if (code == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (code == 0xD9) return {WalkEnd::EndOfImage, i};
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // segments without a length
            i += 2;
            continue;
        }
        const uint64_t length = *bytes.Number(i + 2, 2);
        if (length < 2) return {WalkEnd::NotMarkers, i};
        const uint8_t* payload = bytes.Bytes(i + 4, length - 2);
        if (payload == nullptr) return {WalkEnd::OutOfBytes, i};
        if (code == 0xDA) return {WalkEnd::FirstScan, i + 2 + length};
        on_segment(code, payload, length - 2);
        i += 2 + length;
    }
    return {WalkEnd::OutOfBytes, i};
}

}  // namespace

std::vector<JpegMarker> MetadataMarkers(const std::vector<uint8_t>& stream, unsigned kinds) {
    std::vector<JpegMarker> found;
    // However the walk ends, what was read before is kept.
    WalkSegments(stream.data(), stream.size(),
                 [&](int code, const uint8_t* payload, size_t payload_size) {
                     // Only what is asked for is copied: tables and frame headers are not.
                     if ((KindOf(code, payload, payload_size) & kinds) == 0) return;
                     JpegMarker& marker = found.emplace_back();
                     marker.code = code;
                     marker.payload.assign(payload, payload + payload_size);
                 });
    return found;
}

bool IsEightBitHuffmanFrame(const std::vector<uint8_t>& stream) {
    int frames = 0;
    bool fits = false, hierarchical = false;
    const SegmentWalk walk = WalkSegments(
        stream.data(), stream.size(), [&](int code, const uint8_t* payload, size_t size) {
            if (code == 0xDE) hierarchical = true;  // DHP
            // SOF0 to SOF15, but for DHT, JPG and DAC among them.
            if (code < 0xC0 || code > 0xCF || code == 0xC4 || code == 0xC8 || code == 0xCC) return;
            ++frames;
            fits = (code == 0xC0 || code == 0xC1 || code == 0xC2) && size >= 1 && payload[0] == 8;
        });
    return walk.end == WalkEnd::FirstScan && frames == 1 && fits && !hierarchical;
}

size_t FirstScanSearch::Find(const uint8_t* stream, size_t size) {
    const SegmentWalk walk = WalkSegments(
        stream, size, [](int, const uint8_t*, size_t) {}, resume_);
    switch (walk.end) {
        case WalkEnd::FirstScan: return walk.offset;
        case WalkEnd::OutOfBytes: resume_ = walk.offset; return 0;
        case WalkEnd::EndOfImage:
        case WalkEnd::NotMarkers: return SIZE_MAX;
    }
    return SIZE_MAX;
}

}  // namespace kestrova
