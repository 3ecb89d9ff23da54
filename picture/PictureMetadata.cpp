/*
 * Collects a picture's metadata blocks and gets them back out. The Add methods append copies to
 * the shared blocks list, with AddExifAfterOffset passing through AddExif; First and IccProfile
 * search that list.
 */
#include "picture/PictureMetadata.h"

#include <algorithm>
#include <optional>

#include "core/ByteReader.h"

namespace kestrova {

const MetadataBlock* PictureMetadata::First(MetadataKind kind) const {
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [&](const MetadataBlock& block) { return block.kind == kind; });
    // The pointer leads into blocks, so adding another block may invalidate it.
    return found == blocks.end() ? nullptr : &*found;
}

std::vector<uint8_t> PictureMetadata::IccProfile() const {
    std::vector<const MetadataBlock*> pieces;
    int count = 0;
    for (const MetadataBlock& block : blocks) {
        if (block.kind != kMetadataIcc) continue;
        const int number = block.piece;
        const int total = block.pieces;
        // The first ICC block sets the count, and each later one must state the same total. The
        // range check also keeps number - 1 inside pieces.
        if (total <= 0 || (count != 0 && total != count) || number < 1 || number > total) {
            return {};
        }
        count = total;
        if (pieces.empty()) pieces.assign(static_cast<size_t>(count), nullptr);
        // Slots are filled by number, so blocks found as 2, 1, 3 of 3 still join as 1, 2, 3.
        if (pieces[static_cast<size_t>(number - 1)] != nullptr) return {};  // repeated
        pieces[static_cast<size_t>(number - 1)] = &block;
    }
    std::vector<uint8_t> profile;
    for (const MetadataBlock* piece : pieces) {
        if (piece == nullptr) return {};  // missing
        profile.insert(profile.end(), piece->bytes.begin(), piece->bytes.end());
    }
    return profile;
}

void PictureMetadata::AddExif(const uint8_t* bytes, size_t size) {
    static const char kJpegPrefix[] = "Exif\0";  // "Exif" and two NULs
    constexpr size_t kJpegPrefixSize = 6;
    if (size >= kJpegPrefixSize && std::equal(bytes, bytes + kJpegPrefixSize, kJpegPrefix)) {
        bytes += kJpegPrefixSize;
        size -= kJpegPrefixSize;
    }
    if (size < 8) return;  // not even a TIFF header
    blocks.push_back({kMetadataExif, std::vector<uint8_t>(bytes, bytes + size)});
}

void PictureMetadata::AddExifAfterOffset(const std::vector<uint8_t>& block) {
    const ByteReader exif(block);
    const std::optional<uint64_t> offset = exif.Number(0, 4);
    // Only the start is checked here; AddExif drops a remainder under 8 bytes. With offset 6, a
    // block of 110 bytes passes on the 100 bytes from position 10.
    if (!offset || !exif.Has(4 + *offset, 0)) return;
    AddExif(exif.Bytes(4 + *offset, 0), block.size() - 4 - *offset);
}

void PictureMetadata::Add(MetadataKind kind, const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    blocks.push_back({kind, std::vector<uint8_t>(bytes, bytes + size)});
}

}  // namespace kestrova
