// WebP through libwebp: lossy (or lossless when asked) from 24-bit RGB, then the profile, EXIF
// and XMP as the container's ICCP, EXIF and XMP chunks through libwebp's muxer.

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/KestrovaError.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

// Codes without a case of their own keep their number in the text, so that the failure can still
// be told apart.
std::string EncoderText(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return kOutOfSystemResources;
        case VP8_ENC_ERROR_BAD_DIMENSION: return "WebP cannot hold a picture of this size";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "the WebP encoder ran out of room for this picture at this quality";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the WebP file would pass 4 GiB";
        default: return "the WebP encoder failed (error " + std::to_string(int(error)) + ")";
    }
}

// A picture and its encoded bytes, released with it.
struct WebpPicture {
    WebPPicture picture;
    WebPMemoryWriter writer;
    // Both halves are initialised before anything can throw, so the destructor may free them
    // however far the encoding got. Copying is deleted because two copies would free the same
    // memory.
    WebpPicture() {
        WebPPictureInit(&picture);
        WebPMemoryWriterInit(&writer);
    }
    ~WebpPicture() {
        WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
    WebpPicture(const WebpPicture&) = delete;
    WebpPicture& operator=(const WebpPicture&) = delete;
};

// Empty bytes add no chunk. The final 1 makes the muxer copy the bytes, so they need not outlive
// this call.
void AddChunk(WebPMux* mux, const char* tag, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    const WebPData data{bytes.data(), bytes.size()};
    if (WebPMuxSetChunk(mux, tag, &data, 1) != WEBP_MUX_OK) {
        throw KestrovaError(std::string("the WebP muxer refused the ") + tag + " chunk");
    }
}

}  // namespace

void WriteWebp(const WriterPixels& picture, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    WebPConfig config;
    // The preset fills the whole config, so the fields set below must come after it. With the
    // quality clamped (120 becomes 100), a version mismatch is what is left to make it fail.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT,
                          float(std::clamp(settings.quality, 0, 100)))) {
        throw KestrovaError("libwebp does not match its headers");
    }
    // Scales 0 to 9 onto libwebp's methods 0 to 6, rounding to nearest: 5 gives 34 / 9 = 3, and 9
    // gives 58 / 9 = 6.
    config.method = settings.effort < 0 ? 4 : (settings.effort * 6 + 4) / 9;
    config.lossless = settings.lossless ? 1 : 0;
    WebpPicture encoded;
    encoded.picture.width = picture.width;
    encoded.picture.height = picture.height;
    // Must be set before the import, which reads it to choose between ARGB and YUV storage; the
    // conversion to YUV would lose colour detail.
    encoded.picture.use_argb = settings.lossless ? 1 : 0;
    // Checked ahead of the import, whose failures are all reported as lack of resources. A side of
    // 16383 passes, 16384 does not.
    if (picture.width > WEBP_MAX_DIMENSION || picture.height > WEBP_MAX_DIMENSION) {
        throw KestrovaError(EncoderText(VP8_ENC_ERROR_BAD_DIMENSION));
    }
    const int stride = int(picture.stride);
    if (!(picture.alpha ? WebPPictureImportRGBA(&encoded.picture, picture.pixels, stride)
                        : WebPPictureImportRGB(&encoded.picture, picture.pixels, stride))) {
        throw KestrovaError(kOutOfSystemResources);
    }
    encoded.picture.writer = WebPMemoryWrite;
    encoded.picture.custom_ptr = &encoded.writer;
    if (!WebPEncode(&config, &encoded.picture)) {
        throw KestrovaError(EncoderText(encoded.picture.error_code));
    }
    const std::vector<uint8_t> icc = metadata.IccProfile();
    const MetadataBlock* exif = metadata.First(kMetadataExif);
    const MetadataBlock* xmp = metadata.First(kMetadataXmp);
    // The encoder's bytes are already a complete WebP file, so without metadata they are copied
    // out and the muxer is skipped.
    if (icc.empty() && exif == nullptr && xmp == nullptr) {
        out.assign(encoded.writer.mem, encoded.writer.mem + encoded.writer.size);
        return;
    }
    const std::unique_ptr<WebPMux, void (*)(WebPMux*)> mux(WebPMuxNew(), WebPMuxDelete);
    if (!mux) throw KestrovaError(kOutOfSystemResources);
    // The 0 below makes the muxer refer to the encoder's memory instead of copying it. `encoded`
    // is declared before `mux` and so outlives it.
    const WebPData bitstream{encoded.writer.mem, encoded.writer.size};
    if (WebPMuxSetImage(mux.get(), &bitstream, 0) != WEBP_MUX_OK) {
        throw KestrovaError("the WebP muxer refused the picture");
    }
    AddChunk(mux.get(), "ICCP", icc);
    if (exif != nullptr) AddChunk(mux.get(), "EXIF", exif->bytes);
    // Chunk tags are four characters long, hence the trailing space.
    if (xmp != nullptr) AddChunk(mux.get(), "XMP ", xmp->bytes);
    WebPData assembled;
    WebPDataInit(&assembled);
    if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        throw KestrovaError("the WebP muxer could not assemble the file");
    }
    // The assembled file is the muxer's own allocation, so it is copied and then released. Until
    // here `out` is untouched, and a failure above leaves its old contents.
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
}

}  // namespace kestrova
