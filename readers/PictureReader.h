#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/DecodedRowSink.h"
#include "conversion/JpegMarkers.h"
#include "readers/SourceFormat.h"

namespace kestrova {

using RgbColour = std::array<uint8_t, 3>;

// What a reader finds in a picture file before decoding its pixels.
struct SourceHeader {
    int width = 0;
    int height = 0;
    // Metadata in the form JPEG files carry it, so the JPEG path's rules apply unchanged: the
    // ICC profile as APP2 "ICC_PROFILE" segments, EXIF as an APP1 "Exif" segment.
    std::vector<JpegMarker> metadata;
    // How the picture is stored, when the format says so outside EXIF (TIFF's orientation tag);
    // 0 to take EXIF's.
    int orientation = 0;
    // The library turns the picture upright itself (HEIF's rotations, mirrors and crop): EXIF's
    // orientation no longer applies, and kept EXIF is marked upright.
    bool upright_already = false;
    // The memory the library holds while decoding, besides the rows handed on: the whole
    // picture for formats that decode whole.
    uint64_t decoder_bytes = 0;
    std::vector<std::string> warnings;
};

// Decodes one picture file held in memory. Raises KestrovaError with the library's own message
// for a damaged file; never reads beyond the bytes given.
class PictureReader {
public:
    virtual ~PictureReader() = default;
    virtual const SourceHeader& Header() const = 0;
    // The picture's rows, top to bottom as stored, 24-bit RGB: 16 bits become 8 by rounding,
    // grey and palettes become RGB, and transparent parts are composited onto `background`.
    virtual void DecodeRows(DecodedRowSink& sink) = 0;
};

// A reader for `format` (not JPEG or Unknown) over `bytes`, with the header read.
std::unique_ptr<PictureReader> OpenPictureReader(SourceFormat format, std::vector<uint8_t> bytes,
                                                 RgbColour background);

// Metadata segments for an ICC profile (split into APP2 chunks as JPEG carries it) and an EXIF
// block (the TIFF structure, without JPEG's "Exif\0\0" prefix).
void AddIccProfile(const uint8_t* profile, size_t size, std::vector<JpegMarker>& metadata);
void AddExif(const uint8_t* tiff, size_t size, std::vector<JpegMarker>& metadata);

// Composites one row of RGBA pixels onto `background` into RGB.
void CompositeRow(const uint8_t* rgba, uint8_t* rgb, int width, RgbColour background);

// Hands row y on to `sink` as 24-bit RGB: RGBA pixels (`alpha`) composited onto `background`,
// RGB ones copied unless `row` is the sink's own buffer already; then tells the sink the row is
// done.
void HandRow(DecodedRowSink& sink, int y, const uint8_t* row, int width, bool alpha,
             RgbColour background);

}  // namespace kestrova
