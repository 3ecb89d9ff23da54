#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/KestrovaError.h"
#include "jpeg/EncoderSettings.h"
#include "jpeg/JpegMarkers.h"
#include "picture/Bitmap.h"
#include "picture/ColourConverter.h"
#include "picture/DecodedRowSink.h"

namespace kestrova {

// Thin layer over libjpeg (interface version 62). Every function creates its codec object,
// releases it before returning, also on failure, and raises JpegError for a fatal library
// error. Trace output is dropped; warnings only the row decoder hands on.

// A fatal library error: what() is "JPEG error #<code>", as the window shows it, and the
// library's own message for it is kept beside ("Not a JPEG file: starts with 0x89 0x50").
class JpegError : public KestrovaError {
public:
    JpegError(int code, std::string library_text)
        : KestrovaError("JPEG error #" + std::to_string(code)),
          library_text_(std::move(library_text)) {}
    const std::string& LibraryText() const { return library_text_; }

private:
    std::string library_text_;
};

// The longest side a JPEG stream can have (libjpeg's JPEG_MAX_DIMENSION), and so the longest
// side of any picture converted.
inline constexpr int kLargestJpegSide = 65500;

struct JpegHeader {
    int width = 0;
    int height = 0;
    bool progressive = false;  // more than one scan
    int components = 0;
    // The samples of one row of MCUs, all components together: what the library's buffers
    // between the entropy decoder and the colour conversion hold a few of.
    uint64_t mcu_row_samples = 0;
    // The whole-picture coefficient buffer the library fills before it gives the first row of a
    // stream with more than one scan (0 for one scan).
    uint64_t coefficient_bytes = 0;
};

class CompressedReader;

// Reads the markers up to the first scan, from `data` and then from `rest` when one is given.
JpegHeader ReadJpegHeader(const uint8_t* data, size_t size, CompressedReader* rest = nullptr);

// What the library holds while it decodes the stream `header` describes: its working buffers
// and, for more than one scan, the coefficient buffer. An upper estimate, for deciding before
// anything is allocated.
uint64_t DecoderMemoryBytes(const JpegHeader& header);

// The rest of a compressed stream, read as the decoder needs it.
class CompressedReader {
public:
    virtual ~CompressedReader() = default;
    // Up to `size` bytes of what follows; 0 at the end or after a failure. Must not raise: it
    // is called from inside the library.
    virtual size_t Read(uint8_t* buffer, size_t size) noexcept = 0;
    // Whether reading failed; the decoder then stops with the library's read error code.
    virtual bool Failed() const noexcept = 0;
};

// Decodes at full size with block smoothing, the float inverse DCT and fancy upsampling; rows
// go straight into `picture`. One-component streams are quantised in one pass to 236 grey
// levels (8-bit indexed with a grey palette); three-component streams give 24-bit RGB; CMYK and
// YCCK streams are converted to RGB as Adobe writes them (inverted). Other component counts are
// refused. Empty data fails with the library's "input empty" code (42).
// The stream is `data`, followed by what `rest` reads when one is given.
// Into a whole picture, memory for it and the library's is asked for first.
void DecodeJpeg(const uint8_t* data, size_t size, Bitmap& picture,
                CompressedReader* rest = nullptr);
// Into a sink, whose owner has asked for the memory it and the library will hold; with
// `colours`, every row (or the grey palette) is converted before the sink sees it. The
// library's warnings about damaged data it read past (the first few different ones, in its
// words) go to `warnings` when given.
void DecodeJpeg(const uint8_t* data, size_t size, DecodedRowSink& sink,
                CompressedReader* rest = nullptr, const ColourConverter* colours = nullptr,
                std::vector<std::string>* warnings = nullptr);

// Encodes a non-empty picture as a new JFIF stream: library defaults, the float forward DCT,
// jpeg_set_quality(settings.quality, baseline forced) and, when asked, the simple progression;
// `markers` follow the JFIF APP0 marker in their order. `out` is replaced by the stream; its
// capacity is kept.
void EncodeJpeg(const Bitmap& picture, const EncoderSettings& settings,
                const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out);

// The same encoding with the rows handed over one at a time, top to bottom, so that the picture
// need never be whole in memory: the bytes are those EncodeJpeg makes of the same rows.
// Construction starts the stream and writes the markers; Finish completes it, and fails when
// rows are missing. After a failure `out` holds what was written, as the library left it.
class JpegRowEncoder {
public:
    JpegRowEncoder(int width, int height, const EncoderSettings& settings,
                   const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out);
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    // One row of 24-bit RGB, `width` pixels.
    void WriteRow(const uint8_t* rgb);
    void Finish();

private:
    struct Session;
    void Check(int code);
    std::unique_ptr<Session> session_;
    std::vector<uint8_t>& out_;
};

// What the library holds while it encodes a width x height picture: its working buffers and,
// for progressive encoding, the coefficient buffer of the whole picture. An upper estimate.
uint64_t EncoderMemoryBytes(int width, int height, const EncoderSettings& settings);

}  // namespace kestrova
