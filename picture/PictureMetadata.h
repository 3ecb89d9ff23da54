#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrova {

// The kinds of metadata a conversion can carry over, as a set of bits.
enum MetadataKind : unsigned {
    kMetadataExif = 1u << 0,
    kMetadataIcc = 1u << 1,
    kMetadataXmp = 1u << 2,
    kMetadataIptc = 1u << 3,
    kMetadataComment = 1u << 4,
    kMetadataAll = 0x1Fu,
};

// One block of metadata in the form a picture means it, whatever container held it:
// - EXIF: the TIFF structure, from its byte order mark on;
// - ICC: the profile, whole, or one of its numbered pieces as some containers store it (JPEG
//   splits a profile into chunks of 64 KB, which may even lie apart);
// - XMP: the packet; `extended_xmp` marks a part of an extended packet as JPEG splits it (the
//   GUID, the full length, the offset, then the part), which only JPEG can carry;
// - IPTC: the Photoshop image resources that hold it ("8BIM" blocks);
// - comment: the text, byte for byte.
struct MetadataBlock {
    MetadataKind kind = kMetadataComment;
    std::vector<uint8_t> bytes;
    bool extended_xmp = false;
    // For ICC: this piece's number (1-based) and how many pieces the profile has.
    int piece = 1;
    int pieces = 1;
};

// What a reader finds of a picture besides its pixels; the writers put it into their own
// containers.
struct PictureMetadata {
    std::vector<MetadataBlock> blocks;  // in the order the file holds them
    // How the picture is stored, when the format says so outside EXIF (TIFF's orientation tag);
    // 0 to take EXIF's.
    int orientation = 0;

    // The first block of a kind, or nullptr.
    const MetadataBlock* First(MetadataKind kind) const;
    // The ICC profile, its pieces joined in their numbers' order; empty when there is none or
    // its pieces do not make one whole (one missing, repeated or numbered past the count).
    std::vector<uint8_t> IccProfile() const;
    // Adds an EXIF block given as its TIFF structure, also with JPEG's "Exif\0\0" in front as
    // some writers keep it in other formats; nothing when it has no TIFF header.
    void AddExif(const uint8_t* bytes, size_t size);
    // Adds an EXIF block stored as HEIF and JPEG XL store it: a 32-bit offset of its TIFF
    // header after those four bytes, then the block; nothing when the offset leads past it.
    void AddExifAfterOffset(const std::vector<uint8_t>& block);
    // Adds a block of another kind; nothing when it is empty.
    void Add(MetadataKind kind, const uint8_t* bytes, size_t size);
};

}  // namespace kestrova
