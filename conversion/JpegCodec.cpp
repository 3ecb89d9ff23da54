/*
 * Decodes JPEG data held in memory into rows for a sink or a whole bitmap, and encodes a bitmap
 * into a byte vector, using libjpeg. Decoding reads the header, checks the colour layout and the
 * memory need, and only then starts the decompressor and passes rows on in batches. Encoding
 * writes through a destination that grows the caller's vector, which is cut to the real length at
 * the end. Each session struct holds the library object together with its error state, so it must
 * stay at one address while in use.
 */
#include "conversion/JpegCodec.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <new>
#include <string>

#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"

// libjpeg reports fatal errors through a callback that must not return. We leave the library
// with longjmp back into one of the small "fenced" functions below, which hold no object with a
// destructor, and turn the code into an exception only after the library's frames are gone. The
// codec objects are owned by session structs living in the calling C++ frames, so they are
// released on every path.

namespace kestrova {

namespace {

// `pub` has to be the first member: the library knows only a pointer to it, and ExitWithCode casts
// that pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
};

// The message code is saved before the jump, since the fenced function that regains control
// returns it to its caller.
void ExitWithCode(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->code = manager->pub.msg_code;
    std::longjmp(manager->jump, 1);
}
// Both callbacks are empty so that the library prints nothing to stderr. Warnings and trace
// messages pass through here and do not stop the work; only error_exit does.
void DropMessage(j_common_ptr, int) {}
void DropOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& manager) {
    // This fills in the whole callback table, so the replacements below must come after it.
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = ExitWithCode;
    manager.pub.emit_message = DropMessage;
    manager.pub.output_message = DropOutput;
    manager.code = 0;
}

[[noreturn]] void RaiseJpegError(int code) {
    throw KestrovaError("JPEG error #" + std::to_string(code));
}

struct DecodeSession {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    // Says whether the library object exists. Until then cinfo is uninitialised memory, and
    // destroying it would follow wild pointers.
    bool created = false;
    DecodeSession() { InstallErrorManager(errors); }
    ~DecodeSession() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// As with ErrorManager, `pub` comes first so that the callbacks can cast cinfo->dest back to this
// struct.
struct OutputSink {
    jpeg_destination_mgr pub;
    std::vector<uint8_t>* buffer;
};

struct EncodeSession {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    OutputSink sink;
    bool created = false;
    EncodeSession() { InstallErrorManager(errors); }
    ~EncodeSession() {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// --- fenced functions: each returns 0 or the library's message code ---------------------------

int FencedReadHeader(DecodeSession* s, const uint8_t* data, size_t size) {
    // Each fenced function arms the jump for itself, because jumping into a function that has
    // already returned is undefined. No library call that can fail may be made outside such a
    // function.
    if (setjmp(s->errors.jump)) return s->errors.code;
    // The error manager must be attached before the create call, which already reports its own
    // failures through it.
    s->cinfo.err = &s->errors.pub;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    // The library keeps this pointer and does not copy the data, so the bytes must stay valid
    // until the session has finished decoding.
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s->cinfo, TRUE);
    return 0;
}

int FencedStartDecompress(DecodeSession* s) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    j_decompress_ptr cinfo = &s->cinfo;
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->do_block_smoothing = TRUE;
    cinfo->dct_method = JDCT_FLOAT;
    // Grey pictures come out as one-byte indices into a colour map of at most 236 entries. These
    // fields take effect in jpeg_start_decompress, so they have to be set before it.
    if (cinfo->out_color_space == JCS_GRAYSCALE) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
    }
    jpeg_start_decompress(cinfo);
    return 0;
}

// The return value is taken by the error code, so the row count goes through `got`. It may be
// smaller than `wanted`.
int FencedReadRows(DecodeSession* s, JSAMPARRAY rows, JDIMENSION wanted, JDIMENSION* got) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    *got = jpeg_read_scanlines(&s->cinfo, rows, wanted);
    return 0;
}

int FencedFinishDecompress(DecodeSession* s) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    jpeg_finish_decompress(&s->cinfo);
    return 0;
}

void SinkInit(j_compress_ptr cinfo) {
    auto* sink = reinterpret_cast<OutputSink*>(cinfo->dest);
    sink->pub.next_output_byte = sink->buffer->data();
    sink->pub.free_in_buffer = sink->buffer->size();
}

// A C++ exception must not pass through the library's C frames, so a failed allocation becomes
// false here. Doubling works only from a buffer that is not empty, which EncodeJpeg ensures with
// its minimum size.
bool GrowBuffer(std::vector<uint8_t>& buffer) noexcept {
    try {
        buffer.resize(buffer.size() * 2);
        return true;
    } catch (...) {
        return false;
    }
}

boolean SinkGrow(j_compress_ptr cinfo) {
    auto* sink = reinterpret_cast<OutputSink*>(cinfo->dest);
    // The library calls this when the buffer is full, so its whole old size counts as used.
    // Growing may move the data, hence the fresh pointer: a full buffer of 65536 bytes becomes
    // 131072, and writing resumes at offset 65536 with 65536 free.
    const size_t used = sink->buffer->size();
    if (!GrowBuffer(*sink->buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    sink->pub.next_output_byte = sink->buffer->data() + used;
    sink->pub.free_in_buffer = sink->buffer->size() - used;
    return TRUE;
}

// Nothing needs flushing, as the bytes are already in the vector; EncodeJpeg works out the final
// length from free_in_buffer.
void SinkTerm(j_compress_ptr) {}

int FencedCompress(EncodeSession* s, const Bitmap* picture, int quality, bool progressive,
                   const std::vector<JpegMarker>* markers, uint8_t* scratch_row) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    j_compress_ptr cinfo = &s->cinfo;
    cinfo->err = &s->errors.pub;
    jpeg_create_compress(cinfo);
    s->created = true;
    // Set after the create call, which clears the struct apart from the error manager.
    cinfo->dest = &s->sink.pub;

    cinfo->image_width = static_cast<JDIMENSION>(picture->Width());
    cinfo->image_height = static_cast<JDIMENSION>(picture->Height());
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and overwrite earlier settings, so the input
    // description goes before this call, and quality, progression and DCT method after it.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(cinfo);
    cinfo->dct_method = JDCT_FLOAT;

    jpeg_start_compress(cinfo, TRUE);
    // libjpeg accepts extra markers only between the start of compression and the first scanline.
    // A payload above 65533 bytes does not fit a marker and ends in an error.
    for (const JpegMarker& marker : *markers) {
        jpeg_write_marker(cinfo, marker.code, marker.payload.data(),
                          static_cast<unsigned int>(marker.payload.size()));
    }
    const bool indexed = picture->Format() == PixelFormat::Indexed8;
    // next_scanline is advanced by the library as it takes rows, so it serves as the loop counter.
    while (cinfo->next_scanline < cinfo->image_height) {
        const int y = static_cast<int>(cinfo->next_scanline);
        JSAMPROW row;
        if (indexed) {
            ExpandIndexedRow(picture->Row(y), picture->Palette(), scratch_row, picture->Width());
            row = scratch_row;
        } else {
            // The library's interface lacks const, but it only reads the input rows.
            row = const_cast<JSAMPROW>(picture->Row(y));
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return 0;
}

// --- C++ side ------------------------------------------------------------------------------------

void CheckCode(int code) {
    if (code != 0) RaiseJpegError(code);
}

// Inverted CMYK (as Adobe writes it, and as YCCK decodes) to RGB.
void CmykRowToRgb(const uint8_t* cmyk, uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x) {
        // In the inverted form 255 means no ink, so multiplying by K darkens the colour. With C at
        // 100 and K at 200, red is (100 * 200 + 127) / 255 = 78.
        const unsigned k = cmyk[4 * x + 3];
        rgb[3 * x + 0] = static_cast<uint8_t>((cmyk[4 * x + 0] * k + 127) / 255);
        rgb[3 * x + 1] = static_cast<uint8_t>((cmyk[4 * x + 1] * k + 127) / 255);
        rgb[3 * x + 2] = static_cast<uint8_t>((cmyk[4 * x + 2] * k + 127) / 255);
    }
}

}  // namespace

JpegHeader ReadJpegHeader(const uint8_t* data, size_t size) {
    DecodeSession session;
    CheckCode(FencedReadHeader(&session, data, size));
    JpegHeader header;
    header.width = static_cast<int>(session.cinfo.image_width);
    header.height = static_cast<int>(session.cinfo.image_height);
    // True for any file with more than one scan, which includes sequential files that store their
    // components separately.
    header.progressive = jpeg_has_multiple_scans(&session.cinfo) != FALSE;
    return header;
}

void DecodeJpeg(const uint8_t* data, size_t size, DecodedRowSink& sink) {
    DecodeSession session;
    CheckCode(FencedReadHeader(&session, data, size));
    const J_COLOR_SPACE colour_space = session.cinfo.out_color_space;
    const int components = session.cinfo.num_components;
    const bool cmyk = colour_space == JCS_CMYK;
    // After the header is read, libjpeg has chosen an output space by itself: YCbCr becomes RGB
    // and YCCK becomes CMYK. Anything outside these three layouts is refused before the picture is
    // allocated.
    const bool supported = (colour_space == JCS_GRAYSCALE && components == 1) ||
                           (colour_space == JCS_RGB && components == 3) ||
                           (cmyk && components == 4);
    if (!supported) {
        throw KestrovaError("JPEG images with " + std::to_string(components) +
                            " colour components are not supported");
    }
    // The picture and, for a progressive stream, the library's whole-image coefficient buffers
    // must fit before the library is asked to allocate them.
    const uint64_t pixels =
        SaturatingProduct(session.cinfo.image_width, session.cinfo.image_height);
    // Counts two bytes per coefficient and one coefficient per pixel and component. A progressive
    // RGB picture of 1000 by 1000 needs 6,000,000 bytes here plus 3,000,000 for its pixels.
    const uint64_t coefficient_bytes =
        jpeg_has_multiple_scans(&session.cinfo) ? SaturatingProduct(pixels, 2 * components) : 0;
    EnsureMemoryFor(SaturatingProduct(pixels, 3) + coefficient_bytes);
    CheckCode(FencedStartDecompress(&session));

    jpeg_decompress_struct& cinfo = session.cinfo;
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const bool quantised = cinfo.quantize_colors != FALSE;
    std::vector<PaletteEntry> palette;
    // The colour map is available only once decompression has started. It has a single component
    // for grey, so each level is repeated for red, green and blue.
    if (quantised) {
        palette.resize(static_cast<size_t>(cinfo.actual_number_of_colors));
        for (size_t i = 0; i < palette.size(); ++i) {
            const uint8_t level = cinfo.colormap[0][i];
            palette[i] = {level, level, level};
        }
    }
    sink.Start(width, height, quantised ? PixelFormat::Indexed8 : PixelFormat::Rgb24, palette);

    std::vector<uint8_t> cmyk_rows;
    constexpr int kRowsPerRead = 16;
    // CMYK rows take four bytes per pixel and would overrun the sink's three, so they are decoded
    // here first and converted afterwards.
    if (cmyk) cmyk_rows.resize(static_cast<size_t>(width) * 4 * kRowsPerRead);
    JSAMPROW rows[kRowsPerRead];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        // The last batch is cut to the rows that remain: with a height of 100 it starts at 96 and
        // asks for 4.
        const int wanted = std::min(kRowsPerRead, height - first);
        for (int i = 0; i < wanted; ++i) {
            rows[i] = cmyk ? cmyk_rows.data() + static_cast<size_t>(i) * width * 4
                           : sink.RowBuffer(first + i);
        }
        JDIMENSION got = 0;
        CheckCode(FencedReadRows(&session, rows, static_cast<JDIMENSION>(wanted), &got));
        if (got == 0) break;  // cannot happen with a memory source; guards against a loop
        if (cmyk) {
            for (JDIMENSION i = 0; i < got; ++i) {
                CmykRowToRgb(rows[i], sink.RowBuffer(first + static_cast<int>(i)), width);
            }
        }
        // Reports the end of what was really delivered, not what was asked for; the next batch
        // starts at the library's own output_scanline.
        sink.RowsDone(first + static_cast<int>(got));
    }
    CheckCode(FencedFinishDecompress(&session));
}

namespace {

// Rows straight into a whole picture.
class BitmapSink : public DecodedRowSink {
public:
    explicit BitmapSink(Bitmap& picture) : picture_(picture) {}
    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        // Reset gives the picture its rows, so Start has to run before RowBuffer hands any of them
        // out.
        picture_.Reset(width, height, format);
        picture_.Palette() = palette;
    }
    uint8_t* RowBuffer(int y) override { return picture_.Row(y); }
    void RowsDone(int) override {}

private:
    Bitmap& picture_;
};

}  // namespace

void DecodeJpeg(const uint8_t* data, size_t size, Bitmap& picture) {
    BitmapSink sink(picture);
    DecodeJpeg(data, size, sink);
}

void EncodeJpeg(const Bitmap& picture, int quality, bool progressive,
                const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out) {
    // Allocated here because the fenced function may hold no object with a destructor. It stays
    // empty for RGB pictures, whose rows are passed directly.
    std::vector<uint8_t> scratch;
    if (picture.Format() == PixelFormat::Indexed8) {
        scratch.resize(static_cast<size_t>(picture.Width()) * 3);
    }
    // Start from the capacity the buffer already has, so a run reuses one output buffer; what
    // it holds is overwritten, so only a part beyond its current size is zeroed.
    out.resize(std::max<size_t>(out.capacity(), 64 * 1024));

    EncodeSession session;
    session.sink.buffer = &out;
    session.sink.pub.init_destination = SinkInit;
    session.sink.pub.empty_output_buffer = SinkGrow;
    session.sink.pub.term_destination = SinkTerm;
    const int code =
        FencedCompress(&session, &picture, quality, progressive, &markers, scratch.data());
    if (code != 0) {
        out.resize(out.size() - session.sink.pub.free_in_buffer);
        CheckCode(code);
    }
    // Cuts off the unused tail: a buffer of 131072 bytes with 31072 free leaves 100000 bytes of
    // JPEG.
    out.resize(out.size() - session.sink.pub.free_in_buffer);
}

}  // namespace kestrova
