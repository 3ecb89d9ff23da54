// JPEG XL through libjxl: lossy at the distance its quality maps to (or lossless), the effort
// given, transparency as its alpha channel, the profile as the picture's colour encoding, and
// EXIF and XMP in boxes of their own.

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/KestrovaError.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

void Check(JxlEncoderStatus status, JxlEncoder* encoder, const char* doing) {
    if (status == JXL_ENC_SUCCESS) return;
    if (JxlEncoderGetError(encoder) == JXL_ENC_ERR_OOM) throw KestrovaError(kOutOfSystemResources);
    throw KestrovaError(std::string("the JPEG XL encoder failed ") + doing);
}

// EXIF as JPEG XL's box holds it: the offset of its TIFF header after these four bytes (none),
// then the TIFF structure.
std::vector<uint8_t> ExifBox(const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> box(4, 0);
    box.insert(box.end(), tiff.begin(), tiff.end());
    return box;
}

// The pixels as one block of rows, as the encoder takes them: copied into `packed` only where
// the rows stand apart.
const uint8_t* PackedRows(const WriterPixels& picture, std::vector<uint8_t>& packed) {
    const size_t row_bytes = size_t(picture.width) * (picture.alpha ? 4 : 3);
    if (picture.stride == row_bytes) return picture.pixels;
    packed.resize(row_bytes * size_t(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(&packed[size_t(y) * row_bytes], picture.pixels + size_t(y) * picture.stride,
                    row_bytes);
    }
    return packed.data();
}

// The encoded file, once the input is closed.
void TakeOutput(JxlEncoder* encoder, std::vector<uint8_t>& out) {
    out.resize(65536);
    size_t written = 0;
    JxlEncoderStatus status;
    for (;;) {
        uint8_t* next = out.data() + written;
        size_t available = out.size() - written;
        status = JxlEncoderProcessOutput(encoder, &next, &available);
        written = size_t(next - out.data());
        if (status != JXL_ENC_NEED_MORE_OUTPUT) break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    Check(status, encoder, "writing the file");
}

// libjxl's efforts run from 1 (fastest) to 9 (smallest); 7 is its own default.
void SetEffort(JxlEncoder* encoder, JxlEncoderFrameSettings* frame, int effort) {
    Check(JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT,
                                           effort < 0 ? 7 : std::clamp(effort, 1, 9)),
          encoder, "setting the effort");
}

// Whether `jxl` gives back `jpeg` byte for byte, as a decoder rebuilding the JPEG file would.
bool GivesBack(const std::vector<uint8_t>& jxl, const std::vector<uint8_t>& jpeg) {
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder) throw KestrovaError(kOutOfSystemResources);
    if (JxlDecoderSubscribeEvents(
            decoder.get(), JXL_DEC_JPEG_RECONSTRUCTION | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), jxl.data(), jxl.size()) != JXL_DEC_SUCCESS) {
        return false;
    }
    JxlDecoderCloseInput(decoder.get());
    // One byte more than the original: a longer file is no match, and asks for more room.
    std::vector<uint8_t> back(jpeg.size() + 1);
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_JPEG_RECONSTRUCTION:
                if (JxlDecoderSetJPEGBuffer(decoder.get(), back.data(), back.size()) !=
                    JXL_DEC_SUCCESS) {
                    return false;
                }
                break;
            case JXL_DEC_FULL_IMAGE: {
                const size_t unused = JxlDecoderReleaseJPEGBuffer(decoder.get());
                back.resize(back.size() - unused);
                return back == jpeg;
            }
            default: return false;  // no JPEG to give back, a longer one, or an error
        }
    }
}

}  // namespace

float JxlDistanceOfQuality(int quality) {
    const float q = float(std::clamp(quality, 0, 100));
    if (q >= 100) return 0.0f;
    if (q >= 30) return 0.1f + (100 - q) * 0.09f;
    return 53.0f / 3000.0f * q * q - 23.0f / 20.0f * q + 25.0f;
}

void WriteJxl(const WriterPixels& picture, const WriterSettings& settings,
              const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    const JxlEncoderPtr owned = JxlEncoderMake(nullptr);
    JxlEncoder* encoder = owned.get();
    if (encoder == nullptr) throw KestrovaError(kOutOfSystemResources);
    const bool lossless = settings.lossless;

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(picture.width);
    info.ysize = uint32_t(picture.height);
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    if (picture.alpha) {
        info.alpha_bits = 8;
        info.num_extra_channels = 1;
    }
    // Lossy coding works in the encoder's own colour space; lossless keeps the samples as given.
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    Check(JxlEncoderSetBasicInfo(encoder, &info), encoder, "taking the picture's size");

    const std::vector<uint8_t> icc = metadata.IccProfile();
    if (!icc.empty()) {
        Check(JxlEncoderSetICCProfile(encoder, icc.data(), icc.size()), encoder,
              "taking the colour profile");
    } else {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
        Check(JxlEncoderSetColorEncoding(encoder, &srgb), encoder, "taking sRGB");
    }

    const MetadataBlock* exif = metadata.First(kMetadataExif);
    const MetadataBlock* xmp = metadata.First(kMetadataXmp);
    if (exif != nullptr || xmp != nullptr) {
        Check(JxlEncoderUseBoxes(encoder), encoder, "making room for metadata");
        if (exif != nullptr) {
            const std::vector<uint8_t> box = ExifBox(exif->bytes);
            Check(JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE), encoder,
                  "adding EXIF");
        }
        if (xmp != nullptr) {
            Check(
                JxlEncoderAddBox(encoder, "xml ", xmp->bytes.data(), xmp->bytes.size(), JXL_FALSE),
                encoder, "adding XMP");
        }
        JxlEncoderCloseBoxes(encoder);
    }

    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (frame == nullptr) throw KestrovaError(kOutOfSystemResources);
    if (lossless) {
        Check(JxlEncoderSetFrameLossless(frame, JXL_TRUE), encoder, "setting lossless coding");
    } else {
        Check(JxlEncoderSetFrameDistance(frame, JxlDistanceOfQuality(settings.quality)), encoder,
              "setting the quality");
    }
    SetEffort(encoder, frame, settings.effort);

    std::vector<uint8_t> packed;
    const uint8_t* rows = PackedRows(picture, packed);
    const size_t bytes = size_t(picture.width) * (picture.alpha ? 4 : 3) * size_t(picture.height);
    const JxlPixelFormat format{picture.alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    Check(JxlEncoderAddImageFrame(frame, &format, rows, bytes), encoder, "coding the picture");
    JxlEncoderCloseInput(encoder);

    TakeOutput(encoder, out);
}

bool WriteJxlOfJpeg(const std::vector<uint8_t>& jpeg, const WriterSettings& settings,
                    std::vector<uint8_t>& out) {
    const JxlEncoderPtr owned = JxlEncoderMake(nullptr);
    JxlEncoder* encoder = owned.get();
    if (encoder == nullptr) throw KestrovaError(kOutOfSystemResources);
    // The box that rebuilds the JPEG file around its coefficients needs the container.
    Check(JxlEncoderUseContainer(encoder, JXL_TRUE), encoder, "making its container");
    Check(JxlEncoderStoreJPEGMetadata(encoder, JXL_TRUE), encoder, "keeping the JPEG's form");
    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    if (frame == nullptr) throw KestrovaError(kOutOfSystemResources);
    SetEffort(encoder, frame, settings.effort);
    if (JxlEncoderAddJPEGFrame(frame, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS) {
        if (JxlEncoderGetError(encoder) == JXL_ENC_ERR_OOM) {
            throw KestrovaError(kOutOfSystemResources);
        }
        return false;  // a JPEG whose form JPEG XL has no room for (CMYK, 12 bits, arithmetic)
    }
    JxlEncoderCloseInput(encoder);
    TakeOutput(encoder, out);
    // libjxl rebuilds a few files otherwise than they were (a profile after the frame header):
    // only one given back whole counts.
    return GivesBack(out, jpeg);
}

}  // namespace kestrova
