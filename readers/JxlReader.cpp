// JPEG XL through libjxl: turned upright by the library, colours as the file encodes them (its
// own profile kept for the conversion to sRGB when they are not sRGB already; pictures coded in
// the format's own colour space are asked for in sRGB), alpha, the EXIF and XMP boxes wherever they
// stand, and an animation's first frame with a note. The library decodes whole.

#include <jxl/decode.h>
#include <jxl/encode.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KestrovaError.h"
#include "picture/ColourConverter.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

// The largest EXIF or XMP box kept.
constexpr size_t kLargestBox = 16u << 20;

[[noreturn]] void Damaged() { throw KestrovaError("damaged JPEG XL file"); }

using Decoder = std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)>;

Decoder NewDecoder(const std::vector<uint8_t>& bytes, int events) {
    Decoder decoder(JxlDecoderCreate(nullptr), JxlDecoderDestroy);
    if (!decoder) throw KestrovaError(kOutOfSystemResources);
    if (JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        Damaged();
    }
    JxlDecoderCloseInput(decoder.get());
    return decoder;
}

// sRGB in the picture's number of colours: pictures coded in the format's own colour space are
// given in it; others keep their own.
void PreferSrgb(JxlDecoder* decoder, bool grey) {
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, grey ? JXL_TRUE : JXL_FALSE);
    JxlDecoderSetPreferredColorProfile(decoder, &srgb);
}

bool IsSrgb(const JxlColorEncoding& e) {
    return e.white_point == JXL_WHITE_POINT_D65 &&
           e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
           (e.color_space == JXL_COLOR_SPACE_GRAY ||
            (e.color_space == JXL_COLOR_SPACE_RGB && e.primaries == JXL_PRIMARIES_SRGB));
}

class JxlReader : public PictureReader {
public:
    JxlReader(std::unique_ptr<ByteSource> source, RgbColour background, const ReaderLimits& limits)
        : source_(std::move(source)), bytes_(source_->Whole()), background_(background) {
        header_.file_bytes = bytes_.size();
        // Libjxl turns the picture upright and gives its upright sides.
        header_.upright_already = true;
        // Boxes are looked at only for metadata that is used, and only the first EXIF and the
        // first XMP box is kept: a file may hold any number of boxes that inflate far.
        const bool boxes_used = (limits.metadata_kinds & (kMetadataExif | kMetadataXmp)) != 0;
        Decoder decoder = NewDecoder(
            bytes_, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | (boxes_used ? JXL_DEC_BOX : 0));
        JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE);
        std::vector<uint8_t> box;
        char box_type[5] = {};
        bool have_colours = false, have_exif = false, have_xmp = false;
        const auto finish_box = [&] {
            if (box.empty()) return;
            box.resize(box.size() - JxlDecoderReleaseBoxBuffer(decoder.get()));
            KeepBox(box_type, box);
            box.clear();
        };
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
            if (status == JXL_DEC_BASIC_INFO) {
                if (JxlDecoderGetBasicInfo(decoder.get(), &info_) != JXL_DEC_SUCCESS) Damaged();
            } else if (status == JXL_DEC_BOX) {
                finish_box();
                JxlBoxType type;
                if (JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS) {
                    Damaged();
                }
                std::memcpy(box_type, type, 4);
                const bool exif = std::memcmp(type, "Exif", 4) == 0;
                const unsigned kind = exif                                ? kMetadataExif
                                      : std::memcmp(type, "xml ", 4) == 0 ? kMetadataXmp
                                                                          : 0u;
                bool& have = exif ? have_exif : have_xmp;
                if ((limits.metadata_kinds & kind) != 0 && !have) {
                    have = true;
                    box.resize(64 * 1024);
                    JxlDecoderSetBoxBuffer(decoder.get(), box.data(), box.size());
                }
            } else if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
                const size_t used = box.size() - JxlDecoderReleaseBoxBuffer(decoder.get());
                if (box.size() >= kLargestBox) {  // too large to keep: the rest is skipped
                    box.clear();
                    continue;
                }
                box.resize(box.size() * 2);
                JxlDecoderSetBoxBuffer(decoder.get(), box.data() + used, box.size() - used);
            } else if (status == JXL_DEC_COLOR_ENCODING) {
                ReadColours(decoder.get());
                have_colours = true;
                // Without boxes to look for, nothing past the colours is needed yet.
                if (!boxes_used) break;
            } else if (status == JXL_DEC_SUCCESS || status == JXL_DEC_ERROR ||
                       status == JXL_DEC_NEED_MORE_INPUT) {
                // Boxes may follow the codestream's first part: the file is read to its end
                // for them, its pixels skipped. Damage past the colours is the decoding's to say.
                if (!have_colours) Damaged();
                if (status == JXL_DEC_SUCCESS) finish_box();
                break;
            }
        }
        header_.width = static_cast<int>(info_.xsize);
        header_.height = static_cast<int>(info_.ysize);
        if (info_.xsize == 0 || info_.ysize == 0 || info_.xsize > 0x7FFFFFFF ||
            info_.ysize > 0x7FFFFFFF) {
            Damaged();
        }
        CheckDecodedWhole(info_.xsize, info_.ysize, limits);
        channels_ = info_.num_color_channels + (info_.alpha_bits > 0 ? 1 : 0);
        FindBlack(decoder.get());
        header_.has_alpha = info_.alpha_bits > 0;
        header_.grey_as_rgb = info_.num_color_channels == 1;
        // The whole picture (and its black), and the library's own planes of floats for it.
        const uint64_t pixels = uint64_t(info_.xsize) * info_.ysize;
        const uint64_t black = black_channel_ >= 0 ? 1 + 4 : 0;
        header_.decoder_bytes =
            RowDecoderBytes(header_.width, pixels * (channels_ + 4 * 4 + black));
        if (info_.have_animation) {
            header_.notes.push_back("an animation: only its first frame was converted");
        }
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter* colours,
                    std::vector<std::string>*) override {
        Decoder decoder = NewDecoder(bytes_, JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
        const JxlPixelFormat format{channels_, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        const JxlPixelFormat one_channel{1, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        const int width = header_.width, height = header_.height;
        std::vector<uint8_t> whole, black;
        for (bool done = false; !done;) {
            switch (JxlDecoderProcessInput(decoder.get())) {
                case JXL_DEC_COLOR_ENCODING:
                    PreferSrgb(decoder.get(), info_.num_color_channels == 1);
                    break;
                case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                    size_t size = 0;
                    if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) !=
                            JXL_DEC_SUCCESS ||
                        size != size_t(width) * height * channels_) {
                        Damaged();
                    }
                    whole.resize(size);
                    if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, whole.data(), size) !=
                        JXL_DEC_SUCCESS) {
                        Damaged();
                    }
                    if (black_channel_ >= 0) {
                        black.resize(size_t(width) * height);
                        if (JxlDecoderSetExtraChannelBuffer(
                                decoder.get(), &one_channel, black.data(), black.size(),
                                uint32_t(black_channel_)) != JXL_DEC_SUCCESS) {
                            Damaged();
                        }
                    }
                    break;
                }
                case JXL_DEC_FULL_IMAGE: done = true; break;  // the first frame is enough
                case JXL_DEC_SUCCESS:
                case JXL_DEC_ERROR:
                case JXL_DEC_NEED_MORE_INPUT: Damaged();
                default: break;
            }
        }
        sink.Start(width, height, PixelFormat::Rgb24, {});
        const bool alpha = info_.alpha_bits > 0;
        std::vector<uint8_t> rgba(size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t* stored = &whole[size_t(y) * width * channels_];
            if (black_channel_ >= 0) {
                // Inks as Adobe writes them, 0 for the most, which is how libjxl gives them.
                for (int x = 0; x < width; ++x) {
                    std::memcpy(&rgba[size_t(x) * 4], stored + size_t(x) * channels_, 3);
                    rgba[size_t(x) * 4 + 3] = black[size_t(y) * width + x];
                }
                HandCmykRow(sink, y, rgba.data(), width, colours);
                continue;
            }
            if (info_.num_color_channels == 3) {
                HandRow(sink, y, stored, width, alpha, background_);
                continue;
            }
            // Grey, and grey with alpha, as RGBA.
            for (int x = 0; x < width; ++x) {
                const uint8_t* s = stored + size_t(x) * channels_;
                uint8_t* pixel = &rgba[size_t(x) * 4];
                pixel[0] = pixel[1] = pixel[2] = s[0];
                pixel[3] = alpha ? s[1] : 255;
            }
            HandRow(sink, y, rgba.data(), width, true, background_);
        }
    }

private:
    // CMYK: colour channels of cyan, magenta and yellow, an extra channel of black, and a CMYK
    // profile, through which the four are converted as a CMYK JPEG's are.
    void FindBlack(JxlDecoder* decoder) {
        if (info_.num_color_channels != 3 || !HasCmykProfile()) return;
        for (uint32_t i = 0; i < info_.num_extra_channels; ++i) {
            JxlExtraChannelInfo extra;
            if (JxlDecoderGetExtraChannelInfo(decoder, i, &extra) == JXL_DEC_SUCCESS &&
                extra.type == JXL_CHANNEL_BLACK) {
                black_channel_ = int(i);
                header_.components = 4;
                return;
            }
        }
    }

    bool HasCmykProfile() const {
        const MetadataBlock* profile = header_.metadata.First(kMetadataIcc);
        return profile != nullptr && profile->bytes.size() >= 20 &&
               std::memcmp(profile->bytes.data() + 16, "CMYK", 4) == 0;
    }

    void KeepBox(const char* type, const std::vector<uint8_t>& box) {
        if (std::memcmp(type, "xml ", 4) == 0) {
            header_.metadata.Add(kMetadataXmp, box.data(), box.size());
            return;
        }
        header_.metadata.AddExifAfterOffset(box);
    }

    // The colours the decoded pixels will have: sRGB needs nothing; any other encoding goes to
    // the conversion as a profile.
    void ReadColours(JxlDecoder* decoder) {
        PreferSrgb(decoder, info_.num_color_channels == 1);
        JxlColorEncoding encoding;
        if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                               &encoding) == JXL_DEC_SUCCESS &&
            IsSrgb(encoding)) {
            return;
        }
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
                JXL_DEC_SUCCESS ||
            size == 0 || size > kLargestBox) {
            return;
        }
        std::vector<uint8_t> profile(size);
        if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           profile.data(), size) == JXL_DEC_SUCCESS) {
            header_.metadata.Add(kMetadataIcc, profile.data(), profile.size());
        }
    }

    std::unique_ptr<ByteSource> source_;
    const std::vector<uint8_t>& bytes_;  // the library reads from memory only
    RgbColour background_;
    SourceHeader header_;
    JxlBasicInfo info_{};
    uint32_t channels_ = 3;
    int black_channel_ = -1;  // the extra channel of black ink, when the picture is CMYK
};

}  // namespace

std::unique_ptr<PictureReader> OpenJxlReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits) {
    return std::make_unique<JxlReader>(std::move(bytes), background, limits);
}

}  // namespace kestrova
