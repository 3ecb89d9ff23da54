// AVIF through libheif and its AV1 encoder: lossy at the quality given (or lossless), the speed
// from the effort, the profile as the picture's colour profile, and EXIF and XMP as items of
// their own.

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/KestrovaError.h"
#include "writers/AppendBytes.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

// Turns a libheif error into an exception. Running out of memory gets the program's common text
// without `doing`; any other failure names the step, and a null message is replaced, as
// std::string cannot be built from one.
void Check(const heif_error& error, const char* doing) {
    if (error.code == heif_error_Ok) return;
    if (error.code == heif_error_Memory_allocation_error)
        throw KestrovaError(kOutOfSystemResources);
    throw KestrovaError(std::string("the AVIF encoder failed ") + doing + ": " +
                        (error.message != nullptr ? error.message : "no reason given"));
}

// `userdata` is the output vector that WriteAvif hands to heif_context_write. A failed allocation
// travels back as an error code, since no exception may cross the C library.
heif_error WriteBytes(heif_context*, const void* data, size_t size, void* userdata) {
    if (!AppendBytes(*static_cast<std::vector<uint8_t>*>(userdata), data, size)) {
        return heif_error{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                          kOutOfSystemResources};
    }
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

void WriteAvif(const WriterPixels& picture, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    // Declared first and so destroyed last: the encoder, image and handle below are released
    // before the context, also when a Check throws midway.
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                         heif_context_free);
    if (!context) throw KestrovaError(kOutOfSystemResources);
    heif_encoder* raw_encoder = nullptr;
    const heif_error found =
        heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &raw_encoder);
    // Tested apart from Check so that a build of libheif without AV1 gets a message that says so.
    if (found.code != heif_error_Ok || raw_encoder == nullptr) {
        throw KestrovaError("libheif has no AV1 encoder here: AVIF cannot be written");
    }
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(raw_encoder,
                                                                         heif_encoder_release);
    if (settings.lossless) {
        // The quality setting plays no part in this branch.
        Check(heif_encoder_set_lossless(encoder.get(), 1), "setting lossless coding");
    } else {
        Check(heif_encoder_set_lossy_quality(encoder.get(), std::clamp(settings.quality, 0, 100)),
              "setting the quality");
    }
    // aom's speeds run from 0 (slowest, smallest) to 9; an encoder without the parameter keeps
    // its own.
    const int speed = settings.effort < 0 ? 7 : 9 - std::clamp(settings.effort, 0, 9);
    heif_encoder_set_parameter_integer(encoder.get(), "speed", speed);

    heif_image* raw_image = nullptr;
    Check(
        heif_image_create(
            picture.width, picture.height, heif_colorspace_RGB,
            picture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw_image),
        "making the picture");
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw_image,
                                                                         heif_image_release);
    Check(heif_image_add_plane(image.get(), heif_channel_interleaved, picture.width, picture.height,
                               8),
          "making the picture");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const size_t row_bytes = size_t(picture.width) * (picture.alpha ? 4 : 3);
    // Copied row by row because either side may pad its rows: 101 RGB pixels take 303 bytes, while
    // the stride can be larger. The size_t casts keep the offsets of large pictures from
    // overflowing an int.
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(plane + size_t(y) * size_t(stride), picture.pixels + size_t(y) * picture.stride,
                    row_bytes);
    }
    // The profile has to be on the image before it is coded, as the encoder takes it from there.
    // "prof" marks an unrestricted ICC profile.
    const std::vector<uint8_t> icc = metadata.IccProfile();
    if (!icc.empty()) {
        Check(heif_image_set_raw_color_profile(image.get(), "prof", icc.data(), icc.size()),
              "adding the colour profile");
    }
    // EXIF and XMP are attached to a coded picture, so both wait for the handle this call returns.
    heif_image_handle* raw_handle = nullptr;
    Check(
        heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &raw_handle),
        "coding the picture");
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        raw_handle, heif_image_handle_release);
    // A null result means the picture has no such block, and no item is then written.
    if (const MetadataBlock* exif = metadata.First(kMetadataExif)) {
        Check(heif_context_add_exif_metadata(context.get(), handle.get(), exif->bytes.data(),
                                             int(exif->bytes.size())),
              "adding EXIF");
    }
    if (const MetadataBlock* xmp = metadata.First(kMetadataXmp)) {
        Check(heif_context_add_XMP_metadata(context.get(), handle.get(), xmp->bytes.data(),
                                            int(xmp->bytes.size())),
              "adding XMP");
    }
    // WriteBytes only appends, so old contents must go first. Clearing this late leaves `out`
    // untouched when an earlier step throws; a failure in the write itself can leave it empty or
    // partly filled.
    out.clear();
    // The 1 is the version of the writer structure, not a count.
    heif_writer writer{1, WriteBytes};
    Check(heif_context_write(context.get(), &writer, &out), "writing the file");
}

}  // namespace kestrova
