// Arbitrary bytes as the start of a JPEG stream. Checks the marker walk's promises:
// - the first-scan search fed piece by piece agrees with one search over every prefix, and the
//   prefixes agree with the whole (an offset found stays found; a stream that leaves the marker
//   structure never comes back to it);
// - the metadata segments it finds, turned into the neutral form and back, are the same segments
//   (but for profile chunks too short to hold their numbers), and written by the encoder into
//   a new stream they read back byte for byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/KestrovaError.h"
#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameMarkers(const std::vector<kestrova::JpegMarker>& a,
                 const std::vector<kestrova::JpegMarker>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].payload != b[i].payload) return false;
    }
    return true;
}

// The search over all of the bytes at hand at once.
size_t FirstScanOffset(const uint8_t* data, size_t size) {
    return kestrova::FirstScanSearch().Find(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    const size_t whole = FirstScanOffset(data, size);
    // Pieces of a length taken from the data itself, as a file read piece by piece.
    const size_t piece = 1 + (size > 0 ? data[size - 1] % 97 : 0);
    FirstScanSearch search;
    bool left_structure = false;
    for (size_t end = 0;; end = std::min(size, end + piece)) {
        const size_t by_pieces = search.Find(data, end);
        const size_t at_once = FirstScanOffset(data, end);
        Require(by_pieces == at_once);
        if (whole != 0 && whole != SIZE_MAX) Require(at_once == (end >= whole ? whole : 0));
        if (whole == 0) Require(at_once == 0);
        if (whole == SIZE_MAX) {
            Require(at_once == 0 || at_once == SIZE_MAX);
            if (left_structure) Require(at_once == SIZE_MAX);
            left_structure = at_once == SIZE_MAX;
        }
        if (at_once != 0 || end == size) break;  // later answers are the same by the above
    }

    const std::vector<uint8_t> stream(data, data + size);
    const std::vector<JpegMarker> found = MetadataMarkers(stream, kMetadataAll);
    std::vector<JpegMarker> whole_chunks;
    for (const JpegMarker& marker : found) {
        if (MetadataKindOf(marker) != kMetadataIcc || marker.payload.size() >= 14) {
            whole_chunks.push_back(marker);
        }
    }
    Require(SameMarkers(SegmentsOfMetadata(MetadataOfSegments(found, kMetadataAll)), whole_chunks));
    Bitmap picture;
    picture.Reset(8, 8, PixelFormat::Rgb24);
    std::vector<uint8_t> written;
    try {
        EncodeJpeg(picture, {75, false}, found, written);
    } catch (const KestrovaError&) {
        std::abort();  // every segment found fits a marker of its own
    }
    Require(SameMarkers(MetadataMarkers(written, kMetadataAll), found));
    return 0;
}
