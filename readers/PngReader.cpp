// PNG through libpng: 8 and 16 bits, palettes, grey, transparency and interlacing. Rows of a
// non-interlaced picture go on one at a time; an interlaced one is decoded whole first, as its
// passes fill the rows in turn.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include "core/KestrovaError.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

// libpng reports errors by longjmp; everything between a setjmp and the calls that may jump
// is plain C data, so no destructor is skipped.
struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteSource* source = nullptr;  // read from as libpng asks, never whole
    uint64_t offset = 0;
    char error[200] = {};
    char warning[200] = {};
    bool animated = false;  // an APNG's animation control chunk was seen
    bool grey = false;      // grey samples, handed on as RGB

    PngSession() = default;
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    ~PngSession() { png_destroy_read_struct(&png, &info, nullptr); }
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* session = static_cast<PngSession*>(png_get_io_ptr(png));
    const size_t got = session->source->ReadAt(session->offset, out, count);
    session->offset += got;
    if (got < count) png_error(png, "file cut short");
}

void OnError(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::strncpy(session->error, message, sizeof session->error - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    // A profile whose white is not D50 is still used: libpng's remark about it is no damage.
    if (std::strstr(message, "PCS illuminant is not D50") != nullptr) return;
    if (session->warning[0] == '\0') {
        std::strncpy(session->warning, message, sizeof session->warning - 1);
    }
}

int FencedReadInfo(PngSession* s, int* passes) {
    if (setjmp(png_jmpbuf(s->png))) return 1;
    png_set_read_fn(s->png, s, ReadBytes);
    png_read_info(s->png, s->info);
    const int colour_type = png_get_color_type(s->png, s->info);
    png_set_expand(s->png);    // palettes and small greys to 8 bits, tRNS to an alpha channel
    png_set_scale_16(s->png);  // 16 bits to 8, rounded
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(s->png);
        s->grey = true;
    }
    *passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    return 0;
}

int FencedReadRow(PngSession* s, png_bytep row) {
    if (setjmp(png_jmpbuf(s->png))) return 1;
    png_read_row(s->png, row, nullptr);
    return 0;
}

int FencedReadImage(PngSession* s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s->png))) return 1;
    png_read_image(s->png, rows);
    return 0;
}

// Chunks libpng does not know are passed here: an APNG's animation control says the file
// holds frames after the picture, which the conversion leaves out.
int OnUnknownChunk(png_structp png, png_unknown_chunkp chunk) {
    auto* session = static_cast<PngSession*>(png_get_user_chunk_ptr(png));
    if (std::memcmp(chunk->name, "acTL", 4) == 0) session->animated = true;
    return 1;
}

class PngReader : public PictureReader {
public:
    PngReader(std::unique_ptr<ByteSource> bytes, RgbColour background)
        : bytes_(std::move(bytes)), background_(background) {
        header_.file_bytes = bytes_->Size();
        session_.source = bytes_.get();
        session_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session_, OnError, OnWarning);
        if (session_.png != nullptr) session_.info = png_create_info_struct(session_.png);
        if (session_.info == nullptr) throw KestrovaError(kOutOfSystemResources);
        // Text and other ancillary chunks are not needed; only their size is limited. Text is
        // skipped unread: a compressed text chunk of a few KB can inflate to many megabytes.
        // So are the chunks of no use here that libpng reads whole into a buffer of the size
        // they claim, past the limit: a 57-byte file claiming a 1 GB sCAL took 1 GB.
        png_set_chunk_malloc_max(session_.png, 16 << 20);
        static const png_byte kUnused[] =
            "tEXt\0zTXt\0iTXt\0sCAL\0sPLT\0pCAL\0hIST\0oFFs\0pHYs\0sBIT\0bKGD\0tIME\0sTER";
        png_set_keep_unknown_chunks(session_.png, PNG_HANDLE_CHUNK_NEVER, kUnused,
                                    sizeof kUnused / 5);
        static const png_byte kAnimation[] = "acTL";
        png_set_keep_unknown_chunks(session_.png, PNG_HANDLE_CHUNK_ALWAYS, kAnimation, 1);
        png_set_read_user_chunk_fn(session_.png, &session_, OnUnknownChunk);
        Check(FencedReadInfo(&session_, &passes_));
        header_.width = static_cast<int>(png_get_image_width(session_.png, session_.info));
        header_.height = static_cast<int>(png_get_image_height(session_.png, session_.info));
        channels_ = png_get_channels(session_.png, session_.info);
        header_.has_alpha = channels_ == 4;
        header_.grey_as_rgb = session_.grey;
        row_bytes_ = png_get_rowbytes(session_.png, session_.info);
        header_.decoder_bytes =
            RowDecoderBytes(header_.width, passes_ > 1 ? uint64_t{row_bytes_} * header_.height : 0);
        ReadMetadata();
        CheckDataCanFillThePicture();
        if (session_.warning[0] != '\0') header_.warnings.push_back(session_.warning);
        if (session_.animated) {
            header_.notes.push_back("an animation: only its first frame was converted");
        }
    }
    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>* warnings) override {
        session_.warning[0] = '\0';
        DecodeAllRows(sink);
        if (warnings != nullptr && session_.warning[0] != '\0') {
            warnings->push_back(session_.warning);
        }
    }

private:
    void DecodeAllRows(DecodedRowSink& sink) {
        const int width = header_.width, height = header_.height;
        sink.Start(width, height, PixelFormat::Rgb24, {});
        const bool alpha = channels_ == 4;
        if (passes_ > 1) {
            std::vector<uint8_t> whole(row_bytes_ * static_cast<size_t>(height));
            std::vector<png_bytep> rows(static_cast<size_t>(height));
            for (int y = 0; y < height; ++y) rows[y] = whole.data() + row_bytes_ * y;
            Check(FencedReadImage(&session_, rows.data()));
            for (int y = 0; y < height; ++y) HandRow(sink, y, rows[y], width, alpha, background_);
            return;
        }
        std::vector<uint8_t> row(row_bytes_);
        for (int y = 0; y < height; ++y) {
            uint8_t* target = alpha ? row.data() : sink.RowBuffer(y);
            Check(FencedReadRow(&session_, target));
            HandRow(sink, y, target, width, alpha, background_);
        }
    }

    // A file whose compressed data could not fill its picture even at deflate's largest ratio
    // (about 1032 to 1) is damaged: refused before a whole interlaced picture is allocated for
    // it.
    void CheckDataCanFillThePicture() const {
        // The chunks' headers alone, read where they stand.
        const uint64_t size = bytes_->Size();
        uint64_t compressed = 0;
        uint8_t chunk[8];
        for (uint64_t at = 8; at + 8 <= size && bytes_->ReadAt(at, chunk, 8) == 8;) {
            const uint64_t length = uint64_t{chunk[0]} << 24 | uint64_t{chunk[1]} << 16 |
                                    uint64_t{chunk[2]} << 8 | uint64_t{chunk[3]};
            const uint64_t present = std::min<uint64_t>(length, size - at - 8);
            if (std::memcmp(chunk + 4, "IDAT", 4) == 0) compressed += present;
            if (present < length) break;
            at += 12 + length;
        }
        // As stored, from the header chunk libpng has checked (the library's own fields
        // describe the rows after expansion by now).
        uint8_t stored[26] = {};
        bytes_->ReadAt(0, stored, sizeof stored);
        static const uint8_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
        const int colour_type = stored[25];
        const uint64_t channels = colour_type < 7 ? kChannels[colour_type] : 4;
        const uint64_t bits = stored[24];
        // Each row: a filter byte and its samples (interlacing only adds to this).
        const uint64_t raw =
            uint64_t(header_.height) * (1 + (uint64_t(header_.width) * channels * bits + 7) / 8);
        if (compressed * 1033 + 1024 < raw) {
            throw KestrovaError("damaged PNG file: its data cannot fill " +
                                std::to_string(header_.width) + " x " +
                                std::to_string(header_.height) + " pixels");
        }
    }

    void ReadMetadata() {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profile_size = 0;
        // An sRGB chunk needs nothing: sRGB is what the output is.
        if (png_get_iCCP(session_.png, session_.info, &name, &compression, &profile,
                         &profile_size) != 0) {
            header_.metadata.Add(kMetadataIcc, profile, profile_size);
        }
#ifdef PNG_eXIf_SUPPORTED
        png_uint_32 exif_size = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(session_.png, session_.info, &exif_size, &exif) != 0) {
            header_.metadata.AddExif(exif, exif_size);
        }
#endif
    }

    void Check(int failed) {
        if (failed == 0) return;
        bytes_->RaiseIfFailed();  // a read that failed, not the cut it made
        throw KestrovaError(session_.error[0] ? session_.error : "damaged PNG file");
    }

    std::unique_ptr<ByteSource> bytes_;
    RgbColour background_;
    PngSession session_;
    SourceHeader header_;
    int passes_ = 1;
    int channels_ = 3;
    size_t row_bytes_ = 0;
};

}  // namespace

std::unique_ptr<PictureReader> OpenPngReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits&) {
    return std::make_unique<PngReader>(std::move(bytes), background);
}

}  // namespace kestrova
