// PNG through libpng: 8-bit RGB or RGBA, rows written as they stand, with the profile as iCCP, EXIF
// as eXIf and XMP as the iTXt chunk other programs look for.

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "core/KestrovaError.h"
#include "writers/AppendBytes.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

// libpng reports errors by longjmp; everything between a setjmp and the calls that may jump is
// plain C data, so no destructor is skipped.
struct PngWriteSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t>* out = nullptr;
    char error[200] = {};
    bool out_of_memory = false;

    PngWriteSession() = default;
    PngWriteSession(const PngWriteSession&) = delete;
    PngWriteSession& operator=(const PngWriteSession&) = delete;
    ~PngWriteSession() { png_destroy_write_struct(&png, &info); }
};

void WriteBytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* session = static_cast<PngWriteSession*>(png_get_io_ptr(png));
    if (!AppendBytes(*session->out, bytes, count)) {
        session->out_of_memory = true;
        png_error(png, kOutOfSystemResources);
    }
}

void Flush(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngWriteSession*>(png_get_error_ptr(png));
    std::strncpy(session->error, message, sizeof session->error - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct PngInput {
    const WriterPixels* picture;
    int level;
    const std::vector<uint8_t>* icc;
    const std::vector<uint8_t>* exif;
    const std::vector<uint8_t>* xmp;
};

int FencedWrite(PngWriteSession* s, const PngInput* in) {
    if (setjmp(png_jmpbuf(s->png))) return 1;
    png_set_write_fn(s->png, s, WriteBytes, Flush);
    // Profiles are carried as the source has them: libpng's objections to some well-known
    // sRGB profiles are no reason to fail the file.
    png_set_benign_errors(s->png, 1);
    png_set_option(s->png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_compression_level(s->png, in->level);
    const WriterPixels& picture = *in->picture;
    png_set_IHDR(s->png, s->info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 picture.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!in->icc->empty()) {
        png_set_iCCP(s->png, s->info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, in->icc->data(),
                     png_uint_32(in->icc->size()));
    }
    if (!in->exif->empty()) {
        png_set_eXIf_1(s->png, s->info, png_uint_32(in->exif->size()),
                       const_cast<png_bytep>(in->exif->data()));
    }
    png_text text{};
    if (!in->xmp->empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("XML:com.adobe.xmp");
        text.text = reinterpret_cast<char*>(const_cast<uint8_t*>(in->xmp->data()));
        text.itxt_length = in->xmp->size() - 1;
        png_set_text(s->png, s->info, &text, 1);
    }
    png_write_info(s->png, s->info);
    for (int y = 0; y < picture.height; ++y) {
        png_write_row(s->png, const_cast<png_bytep>(picture.pixels + size_t(y) * picture.stride));
    }
    png_write_end(s->png, s->info);
    return 0;
}

}  // namespace

void WritePng(const WriterPixels& picture, const WriterSettings& settings,
              const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    PngWriteSession session;
    out.clear();
    session.out = &out;
    session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, OnError, OnWarning);
    if (session.png != nullptr) session.info = png_create_info_struct(session.png);
    if (session.info == nullptr) throw KestrovaError(kOutOfSystemResources);
    const std::vector<uint8_t> icc = metadata.IccProfile();
    const MetadataBlock* exif_block = metadata.First(kMetadataExif);
    const MetadataBlock* xmp_block = metadata.First(kMetadataXmp);
    // The XMP packet as text: libpng stops at its first zero byte.
    std::vector<uint8_t> xmp;
    if (xmp_block != nullptr) {
        xmp = xmp_block->bytes;
        xmp.push_back(0);
    }
    const std::vector<uint8_t> none;
    const PngInput input{&picture, settings.effort < 0 ? 6 : settings.effort, &icc,
                         exif_block != nullptr ? &exif_block->bytes : &none,
                         xmp.empty() ? &none : &xmp};
    if (FencedWrite(&session, &input) != 0) {
        if (session.out_of_memory) throw KestrovaError(kOutOfSystemResources);
        throw KestrovaError(std::string("the PNG encoder failed: ") + session.error);
    }
}

}  // namespace kestrova
