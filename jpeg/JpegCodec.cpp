#include "jpeg/JpegCodec.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>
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

constexpr int kWarningsKept = 4;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
    char text[JMSG_LENGTH_MAX];  // the library's message for the code
    // The library's warnings (damaged data it read past), the first few different ones. Plain
    // buffers, as the library's frames are left by longjmp.
    char warnings[kWarningsKept][JMSG_LENGTH_MAX];
    int warning_count;
};

void ExitWithCode(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->code = manager->pub.msg_code;
    manager->pub.format_message(cinfo, manager->text);
    std::longjmp(manager->jump, 1);
}
void KeepWarning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    ++manager->pub.num_warnings;
    if (manager->warning_count == kWarningsKept) return;
    char text[JMSG_LENGTH_MAX];
    manager->pub.format_message(cinfo, text);
    for (int i = 0; i < manager->warning_count; ++i) {
        if (std::strcmp(manager->warnings[i], text) == 0) return;
    }
    std::memcpy(manager->warnings[manager->warning_count++], text, sizeof text);
}
void DropOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = ExitWithCode;
    manager.pub.emit_message = KeepWarning;
    manager.pub.output_message = DropOutput;
    manager.code = 0;
    manager.text[0] = '\0';
    manager.warning_count = 0;
}

[[noreturn]] void RaiseJpegError(const ErrorManager& errors, int code) {
    throw JpegError(code, errors.text);
}

std::vector<std::string> WarningsOf(const ErrorManager& errors) {
    return std::vector<std::string>(errors.warnings, errors.warnings + errors.warning_count);
}

// A stream read from the bytes at hand and then, piece by piece, from a reader. At the end it
// does what the library's memory source does: a warning and an end-of-image marker.
struct PieceSource {
    jpeg_source_mgr pub;
    const uint8_t* head = nullptr;
    size_t head_size = 0;
    bool head_given = false;
    CompressedReader* rest = nullptr;
    std::vector<uint8_t> piece;
};

void PieceSourceInit(j_decompress_ptr) {}

boolean PieceSourceFill(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    auto* source = reinterpret_cast<PieceSource*>(cinfo->src);
    if (!source->head_given) {
        source->head_given = true;
        if (source->head_size > 0) {
            source->pub.next_input_byte = source->head;
            source->pub.bytes_in_buffer = source->head_size;
            return TRUE;
        }
    }
    const size_t got = source->rest->Read(source->piece.data(), source->piece.size());
    if (got > 0) {
        source->pub.next_input_byte = source->piece.data();
        source->pub.bytes_in_buffer = got;
        return TRUE;
    }
    // A failed read is not the end of the data: decoding on would write filler as the picture.
    if (source->rest->Failed()) ERREXIT(cinfo, JERR_FILE_READ);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void PieceSourceSkip(j_decompress_ptr cinfo, long count) {
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        PieceSourceFill(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void PieceSourceTerm(j_decompress_ptr) {}

struct DecodeSession {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    PieceSource source;
    bool created = false;
    DecodeSession() { InstallErrorManager(errors); }
    ~DecodeSession() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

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
    if (setjmp(s->errors.jump)) return s->errors.code;
    s->cinfo.err = &s->errors.pub;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    if (s->source.rest == nullptr) {
        jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    } else {
        PieceSource& source = s->source;
        source.head = data;
        source.head_size = size;
        source.pub.init_source = PieceSourceInit;
        source.pub.fill_input_buffer = PieceSourceFill;
        source.pub.skip_input_data = PieceSourceSkip;
        source.pub.resync_to_restart = jpeg_resync_to_restart;
        source.pub.term_source = PieceSourceTerm;
        source.pub.bytes_in_buffer = 0;
        source.pub.next_input_byte = nullptr;
        s->cinfo.src = &source.pub;
    }
    jpeg_read_header(&s->cinfo, TRUE);
    return 0;
}

// `eighths` below 8 decodes at that scale (the library's reduced inverse DCTs), for a result
// that is to be reduced further anyway.
int FencedStartDecompress(DecodeSession* s, int eighths = 8) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    j_decompress_ptr cinfo = &s->cinfo;
    cinfo->scale_num = static_cast<unsigned int>(eighths);
    cinfo->scale_denom = 8;
    cinfo->do_block_smoothing = TRUE;
    cinfo->dct_method = JDCT_FLOAT;
    if (cinfo->out_color_space == JCS_GRAYSCALE) {
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
    }
    jpeg_start_decompress(cinfo);
    return 0;
}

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
    const size_t used = sink->buffer->size();
    if (!GrowBuffer(*sink->buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    sink->pub.next_output_byte = sink->buffer->data() + used;
    sink->pub.free_in_buffer = sink->buffer->size() - used;
    return TRUE;
}

void SinkTerm(j_compress_ptr) {}

int FencedStartCompress(EncodeSession* s, int width, int height, const EncoderSettings* settings,
                        const std::vector<JpegMarker>* markers) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    j_compress_ptr cinfo = &s->cinfo;
    cinfo->err = &s->errors.pub;
    jpeg_create_compress(cinfo);
    s->created = true;
    cinfo->dest = &s->sink.pub;

    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, settings->quality, TRUE);
    cinfo->comp_info[0].h_samp_factor = HorizontalFactor(settings->sampling);
    cinfo->comp_info[0].v_samp_factor = VerticalFactor(settings->sampling);
    if (settings->progressive) jpeg_simple_progression(cinfo);
    if (settings->optimize_coding) cinfo->optimize_coding = TRUE;
    cinfo->dct_method = JDCT_FLOAT;

    jpeg_start_compress(cinfo, TRUE);
    for (const JpegMarker& marker : *markers) {
        jpeg_write_marker(cinfo, marker.code, marker.payload.data(),
                          static_cast<unsigned int>(marker.payload.size()));
    }
    return 0;
}

int FencedWriteRow(EncodeSession* s, JSAMPROW row) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    jpeg_write_scanlines(&s->cinfo, &row, 1);
    return 0;
}

int FencedFinishCompress(EncodeSession* s) {
    if (setjmp(s->errors.jump)) return s->errors.code;
    jpeg_finish_compress(&s->cinfo);
    return 0;
}

// --- C++ side ------------------------------------------------------------------------------------

void CheckCode(const ErrorManager& errors, int code) {
    if (code != 0) RaiseJpegError(errors, code);
}

}  // namespace

namespace {

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

constexpr uint64_t kBlockBytes = 64 * sizeof(JCOEF);
// What is read from a reader at a time while only the header is wanted.
constexpr size_t kHeaderPieceBytes = 16 * 1024;
// Huffman and quantisation tables, colour tables, pools: what does not grow with the picture.
constexpr uint64_t kLibraryFixedBytes = 1 << 20;

JpegHeader HeaderOf(const jpeg_decompress_struct& cinfo) {
    JpegHeader header;
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    // The library only reads the struct; its interface lacks the const.
    header.progressive = jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)) != FALSE;
    header.components = cinfo.num_components;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        // As the library sizes its buffers: whole MCUs across and down.
        const uint64_t blocks_across = RoundUp(component.width_in_blocks, component.h_samp_factor);
        const uint64_t blocks_down = RoundUp(component.height_in_blocks, component.v_samp_factor);
        header.mcu_row_samples = SaturatingAdd(
            header.mcu_row_samples,
            SaturatingProduct(blocks_across * DCTSIZE, component.v_samp_factor * DCTSIZE));
        if (header.progressive) {
            header.coefficient_bytes = SaturatingAdd(
                header.coefficient_bytes,
                SaturatingProduct(SaturatingProduct(blocks_across, blocks_down), kBlockBytes));
        }
    }
    return header;
}

}  // namespace

JpegHeader ReadJpegHeader(const uint8_t* data, size_t size, CompressedReader* rest) {
    DecodeSession session;
    if (rest != nullptr) {
        session.source.rest = rest;
        session.source.piece.resize(kHeaderPieceBytes);
    }
    CheckCode(session.errors, FencedReadHeader(&session, data, size));
    return HeaderOf(session.cinfo);
}

uint64_t DecoderMemoryBytes(const JpegHeader& header) {
    // The sample buffers hold under two MCU rows (the rows before and after for fancy
    // upsampling); the colour conversion and CMYK rows up to 16 rows of 4 bytes a pixel.
    const uint64_t samples = SaturatingProduct(header.mcu_row_samples, 3);
    const uint64_t output_rows = SaturatingProduct(static_cast<uint64_t>(header.width), 4 * 16);
    return SaturatingAdd(SaturatingAdd(samples, output_rows),
                         SaturatingAdd(header.coefficient_bytes, kLibraryFixedBytes));
}

uint64_t EncoderMemoryBytes(int width, int height, const EncoderSettings& settings) {
    // RGB input becomes YCbCr; an MCU is the luminance's sampling factors in blocks of 8 x 8
    // (16 x 16 for 4:2:0), holding those luminance blocks and one of each chrominance.
    const uint64_t mcu_width = 8 * HorizontalFactor(settings.sampling);
    const uint64_t mcu_height = 8 * VerticalFactor(settings.sampling);
    const uint64_t blocks_per_mcu = (mcu_width / 8) * (mcu_height / 8) + 2;
    const uint64_t mcus_across = (static_cast<uint64_t>(width) + mcu_width - 1) / mcu_width;
    const uint64_t mcus_down = (static_cast<uint64_t>(height) + mcu_height - 1) / mcu_height;
    // Colour-converted rows before downsampling, and the downsampled rows: 16 rows of three
    // components each, with room to spare.
    const uint64_t rows = SaturatingProduct(mcus_across * mcu_width, 3 * 16 * 3);
    // Progressive scans and optimised tables both take a pass over the whole picture, whose
    // coefficients the library keeps until then.
    const uint64_t coefficients = settings.progressive || settings.optimize_coding
                                      ? SaturatingProduct(SaturatingProduct(mcus_across, mcus_down),
                                                          blocks_per_mcu * kBlockBytes)
                                      : 0;
    return SaturatingAdd(SaturatingAdd(rows, coefficients), kLibraryFixedBytes);
}

namespace {

// What is read from a reader at a time.
constexpr size_t kPieceBytes = 256 * 1024;

// Grey, RGB and CMYK or YCCK streams are decoded; others are refused.
void CheckColoursSupported(const jpeg_decompress_struct& cinfo) {
    const J_COLOR_SPACE colour_space = cinfo.out_color_space;
    const int components = cinfo.num_components;
    const bool supported = (colour_space == JCS_GRAYSCALE && components == 1) ||
                           (colour_space == JCS_RGB && components == 3) ||
                           (colour_space == JCS_CMYK && components == 4);
    if (!supported) {
        throw KestrovaError("JPEG images with " + std::to_string(components) +
                            " colour components are not supported");
    }
}

// The grey levels the one-pass quantiser chose, as a palette.
std::vector<PaletteEntry> GreyPalette(const jpeg_decompress_struct& cinfo) {
    std::vector<PaletteEntry> palette(static_cast<size_t>(cinfo.actual_number_of_colors));
    for (size_t i = 0; i < palette.size(); ++i) {
        const uint8_t level = cinfo.colormap[0][i];
        palette[i] = {level, level, level};
    }
    return palette;
}

void DecodeRows(const uint8_t* data, size_t size, CompressedReader* rest, DecodedRowSink& sink,
                bool whole_picture, const ColourConverter* colours,
                std::vector<std::string>* warnings) {
    DecodeSession session;
    if (rest != nullptr) {
        session.source.rest = rest;
        session.source.piece.resize(kPieceBytes);
    }
    CheckCode(session.errors, FencedReadHeader(&session, data, size));
    CheckColoursSupported(session.cinfo);
    const bool cmyk = session.cinfo.out_color_space == JCS_CMYK;
    if (whole_picture) {
        // The picture and what the library holds must fit before either is allocated.
        const JpegHeader header = HeaderOf(session.cinfo);
        const uint64_t pixels =
            SaturatingProduct(session.cinfo.image_width, session.cinfo.image_height);
        EnsureMemoryFor(SaturatingAdd(SaturatingProduct(pixels, 3), DecoderMemoryBytes(header)));
    }
    const int eighths =
        std::clamp(sink.ShrinkOnLoadEighths(static_cast<int>(session.cinfo.image_width),
                                            static_cast<int>(session.cinfo.image_height)),
                   1, 8);
    CheckCode(session.errors, FencedStartDecompress(&session, eighths));
    if (eighths < 8) {
        sink.CoveredEighths(int64_t{session.cinfo.image_width} * eighths,
                            int64_t{session.cinfo.image_height} * eighths);
    }

    jpeg_decompress_struct& cinfo = session.cinfo;
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const bool quantised = cinfo.quantize_colors != FALSE;
    std::vector<PaletteEntry> palette;
    if (quantised) {
        palette = GreyPalette(cinfo);
        if (colours != nullptr) {
            for (PaletteEntry& entry : palette) entry = colours->Grey(entry[0]);
        }
    }
    sink.Start(width, height, quantised ? PixelFormat::Indexed8 : PixelFormat::Rgb24, palette);

    std::vector<uint8_t> cmyk_rows;
    constexpr int kRowsPerRead = 16;
    if (cmyk) cmyk_rows.resize(static_cast<size_t>(width) * 4 * kRowsPerRead);
    JSAMPROW rows[kRowsPerRead];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int wanted = std::min(kRowsPerRead, height - first);
        for (int i = 0; i < wanted; ++i) {
            rows[i] = cmyk ? cmyk_rows.data() + static_cast<size_t>(i) * width * 4
                           : sink.RowBuffer(first + i);
        }
        JDIMENSION got = 0;
        CheckCode(session.errors,
                  FencedReadRows(&session, rows, static_cast<JDIMENSION>(wanted), &got));
        if (got == 0) break;  // cannot happen: both sources end in an end-of-image marker
        for (JDIMENSION i = 0; i < got; ++i) {
            uint8_t* rgb = sink.RowBuffer(first + static_cast<int>(i));
            if (cmyk) {
                if (colours != nullptr) {
                    colours->Cmyk(rows[i], rgb, width);
                } else {
                    InvertedCmykToRgb(rows[i], rgb, width);
                }
            } else if (colours != nullptr && !quantised) {
                colours->Rgb(rgb, width);
            }
        }
        sink.RowsDone(first + static_cast<int>(got));
    }
    CheckCode(session.errors, FencedFinishDecompress(&session));
    if (warnings != nullptr) *warnings = WarningsOf(session.errors);
}

// Rows straight into a whole picture.
class BitmapSink : public DecodedRowSink {
public:
    explicit BitmapSink(Bitmap& picture) : picture_(picture) {}
    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        picture_.Reset(width, height, format);
        picture_.Palette() = palette;
    }
    uint8_t* RowBuffer(int y) override { return picture_.Row(y); }
    void RowsDone(int) override {}

private:
    Bitmap& picture_;
};

}  // namespace

void DecodeJpeg(const uint8_t* data, size_t size, Bitmap& picture, CompressedReader* rest) {
    BitmapSink sink(picture);
    DecodeRows(data, size, rest, sink, true, nullptr, nullptr);
}

void DecodeJpeg(const uint8_t* data, size_t size, DecodedRowSink& sink, CompressedReader* rest,
                const ColourConverter* colours, std::vector<std::string>* warnings) {
    DecodeRows(data, size, rest, sink, false, colours, warnings);
}

struct JpegRowEncoder::Session : EncodeSession {};

JpegRowEncoder::JpegRowEncoder(int width, int height, const EncoderSettings& settings,
                               const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out)
    : session_(std::make_unique<Session>()), out_(out) {
    // Start from the capacity the buffer already has, so a run reuses one output buffer; what
    // it holds is overwritten, so only a part beyond its current size is zeroed.
    out.resize(std::max<size_t>(out.capacity(), 64 * 1024));
    session_->sink.buffer = &out;
    session_->sink.pub.init_destination = SinkInit;
    session_->sink.pub.empty_output_buffer = SinkGrow;
    session_->sink.pub.term_destination = SinkTerm;
    Check(FencedStartCompress(session_.get(), width, height, &settings, &markers));
}

JpegRowEncoder::~JpegRowEncoder() = default;

void JpegRowEncoder::WriteRow(const uint8_t* rgb) {
    // The library only reads the row; its interface lacks the const.
    Check(FencedWriteRow(session_.get(), const_cast<JSAMPROW>(rgb)));
}

void JpegRowEncoder::Finish() {
    Check(FencedFinishCompress(session_.get()));
    out_.resize(out_.size() - session_->sink.pub.free_in_buffer);
}

void JpegRowEncoder::Check(int code) {
    if (code == 0) return;
    // What was written of the stream stays, as the library left it.
    out_.resize(out_.size() - session_->sink.pub.free_in_buffer);
    session_->sink.pub.free_in_buffer = 0;
    RaiseJpegError(session_->errors, code);
}

void EncodeJpeg(const Bitmap& picture, const EncoderSettings& settings,
                const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out) {
    JpegRowEncoder encoder(picture.Width(), picture.Height(), settings, markers, out);
    std::vector<uint8_t> expanded;
    if (picture.Format() == PixelFormat::Indexed8) {
        expanded.resize(static_cast<size_t>(picture.Width()) * 3);
    }
    for (int y = 0; y < picture.Height(); ++y) {
        if (expanded.empty()) {
            encoder.WriteRow(picture.Row(y));
        } else {
            ExpandIndexedRow(picture.Row(y), picture.Palette(), expanded.data(), picture.Width());
            encoder.WriteRow(expanded.data());
        }
    }
    encoder.Finish();
}

}  // namespace kestrova
