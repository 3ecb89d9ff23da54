#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/Background.h"
#include "picture/ColourConverter.h"
#include "picture/DecodedRowSink.h"
#include "picture/PictureMetadata.h"

namespace kestrova {

// What a reader finds in a picture file before decoding its pixels.
struct SourceHeader {
    int width = 0;
    int height = 0;
    // The colours decoding gives: 1 grey (8-bit indexed), 3 RGB, 4 CMYK (as Adobe writes it,
    // inverted, turned into RGB by the converter the decoding is given).
    int components = 3;
    // The picture is grey, handed on as RGB of three equal parts (PNG, TIFF, JPEG XL): a grey
    // colour profile applies to it.
    bool grey_as_rgb = false;
    // Some pixels may be transparent (an alpha channel, a transparent colour, or parts of the
    // picture the file leaves clear): a format that keeps transparency is asked to.
    bool has_alpha = false;
    PictureMetadata metadata;
    // The library turns the picture upright itself (HEIF's rotations, mirrors and crop): EXIF's
    // orientation no longer applies, and kept EXIF is marked upright.
    bool upright_already = false;
    // The quality an output is written with unless one is asked for: a JPEG file's image object
    // keeps the last one set; other formats have none, and take 90.
    int quality = 90;
    // The memory the library holds while decoding, besides the rows handed on: its buffers, and
    // the whole picture for formats that decode whole.
    uint64_t decoder_bytes = 0;
    // The size of the file read.
    uint64_t file_bytes = 0;
    // A JPEG file, whose coefficients an output can keep as they are (WholeJpegStream).
    bool jpeg_stream = false;
    // What the library read past in damaged data, found in the header; --strict fails these.
    std::vector<std::string> warnings;
    // What a sound file holds that the conversion leaves out (an animation's later frames),
    // said with the warnings but no damage.
    std::vector<std::string> notes;
};

// What a reader is told besides the file: what it may leave out and what it must refuse.
struct ReaderLimits {
    // The kinds of metadata (MetadataKind bits) the caller uses: others need not be read.
    unsigned metadata_kinds = kMetadataAll;
    // The most pixels of a picture that its library decodes whole (0: no limit).
    uint64_t max_pixels = uint64_t{16384} * 16384;
};

// Decodes one picture file. Raises KestrovaError with the library's own message for a damaged
// file (JPEG: "JPEG error #N", see JpegError).
class PictureReader {
public:
    virtual ~PictureReader() = default;
    virtual const SourceHeader& Header() const = 0;
    // The picture's rows, top to bottom as stored. 16 bits become 8 by rounding, palettes and
    // (except for JPEG's grey) grey become RGB, and transparent parts are composited onto the
    // background. Non-RGB colours go through `colours` when one is given; the library's
    // warnings about damaged data it read past while decoding go to `warnings` when given.
    virtual void DecodeRows(DecodedRowSink& sink, const ColourConverter* colours,
                            std::vector<std::string>* warnings) = 0;
    // A JPEG file's whole stream (`jpeg_stream`), read to its end; nullptr for other formats.
    virtual const std::vector<uint8_t>* WholeJpegStream() { return nullptr; }
    // After DecodeRows: what the decoding changed in a sound file (samples clipped to the
    // output's range), said with the warnings but no damage.
    virtual std::vector<std::string> NotesAfterDecoding() const { return {}; }
};

}  // namespace kestrova
