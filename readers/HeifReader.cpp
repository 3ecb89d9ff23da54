// HEIC and AVIF through libheif, with Debian's decoders: the primary image, decoded whole with
// its rotations, mirrors and crop applied, so it comes out upright.

#include <libheif/heif.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>

#include "core/KestrovaError.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"
#include "readers/HeifLibheifForm.h"
#include "readers/HeifStructure.h"

namespace kestrova {

namespace {

// The largest block a codec of HEIF codes a picture in: AV1's superblock.
constexpr int kLargestBlock = 128;

void Check(const heif_error& error) {
    if (error.code == heif_error_Ok) return;
    if (error.code == heif_error_Memory_allocation_error) {
        throw KestrovaError(kOutOfSystemResources);
    }
    throw KestrovaError(error.message != nullptr && error.message[0] != '\0' ? error.message
                                                                             : "damaged HEIF file");
}

// The library's plugins are set up once for the process and kept.
void InitialiseOnce() {
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

class HeifReader : public PictureReader {
public:
    HeifReader(std::unique_ptr<ByteSource> source, RgbColour background, const ReaderLimits& limits)
        : source_(std::move(source)),
          bytes_(source_->Whole()),
          background_(background),
          context_(nullptr, heif_context_free),
          handle_(nullptr, heif_image_handle_release) {
        header_.file_bytes = bytes_.size();
        InitialiseOnce();
        context_.reset(heif_context_alloc());
        if (!context_) throw KestrovaError(kOutOfSystemResources);
        const HeifItems items = ReadHeifItems(bytes_);
        RefuseWhatLibheifCannotRead(items);
        if (items.declares_an_item_twice) {
            throw KestrovaError("damaged HEIF file: an item is declared twice");
        }
        if (!HeifDerivationsResolve(items)) {
            throw KestrovaError("damaged HEIF file: a picture it is made of is missing");
        }
        if (std::optional<std::vector<uint8_t>> rewritten =
                HeifInLibheifForm(bytes_, items.primary)) {
            rewritten_ = std::move(*rewritten);
        }
        const std::vector<uint8_t>& readable = rewritten_.empty() ? bytes_ : rewritten_;
        Check(heif_context_read_from_memory_without_copy(context_.get(), readable.data(),
                                                         readable.size(), nullptr));
        heif_image_handle* handle = nullptr;
        Check(heif_context_get_primary_image_handle(context_.get(), &handle));
        handle_.reset(handle);
        // The size after the turns and the crop, as the picture is decoded.
        header_.width = heif_image_handle_get_width(handle);
        header_.height = heif_image_handle_get_height(handle);
        RefuseNoPixels();
        header_.upright_already = true;
        alpha_ = heif_image_handle_has_alpha_channel(handle) != 0;
        header_.has_alpha = alpha_;
        // The picture is decoded at its stored size (a grid's whole canvas), then cropped and
        // turned: that size is what the library allocates. A grid whose canvas is larger than
        // the file declares is damaged, and the library is told to refuse it before it
        // allocates the canvas.
        const int stored_width = std::max(heif_image_handle_get_ispe_width(handle), 0);
        const int stored_height = std::max(heif_image_handle_get_ispe_height(handle), 0);
        // Codecs code whole blocks (HEVC's of up to 64 pixels, AV1's of up to 128), so a picture
        // is decoded at its sides rounded up to them before it is cropped.
        const int longest = std::max({stored_width, stored_height, header_.width, header_.height});
        heif_context_set_maximum_image_size_limit(
            context_.get(), (longest + kLargestBlock - 1) / kLargestBlock * kLargestBlock + 1);
        // The larger of the stored and the upright picture is what the library holds.
        const bool stored_larger = uint64_t(stored_width) * uint64_t(stored_height) >
                                   uint64_t(header_.width) * uint64_t(header_.height);
        const uint64_t held_width = uint64_t(stored_larger ? stored_width : header_.width);
        const uint64_t held_height = uint64_t(stored_larger ? stored_height : header_.height);
        CheckDecodedWhole(held_width, held_height, limits);
        // libheif 1.15 leaves a turn or crop listed before the size out of the size it reports,
        // but decodes with it (and writes turned pictures so that the two cancel): the size
        // decoded is the one to go by, so such a picture is decoded now.
        if (items.PrimarySizeUnsure()) {
            decoded_ = Decode();
            header_.width = heif_image_get_width(decoded_.get(), heif_channel_interleaved);
            header_.height = heif_image_get_height(decoded_.get(), heif_channel_interleaved);
            RefuseNoPixels();  // the decoded size may be none where the declared one was some
        }
        const uint64_t stored_pixels = held_width * held_height;
        // The decoded planes (up to 16 bits a sample) and the interleaved copy handed on.
        header_.decoder_bytes = RowDecoderBytes(header_.width, stored_pixels * (3 * 2 + 4));
        ReadMetadata();
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter*,
                    std::vector<std::string>*) override {
        if (!decoded_) decoded_ = Decode();
        const heif_image* decoded = decoded_.get();
        const int width = heif_image_get_width(decoded, heif_channel_interleaved);
        const int height = heif_image_get_height(decoded, heif_channel_interleaved);
        int stride = 0;
        const uint8_t* pixels =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (pixels == nullptr || width != header_.width || height != header_.height) {
            throw KestrovaError("damaged HEIF file: the picture decoded has another size");
        }
        sink.Start(width, height, PixelFormat::Rgb24, {});
        for (int y = 0; y < height; ++y) {
            HandRow(sink, y, pixels + size_t(y) * size_t(stride), width, alpha_, background_);
        }
        decoded_.reset();
    }

private:
    void RefuseNoPixels() const {
        if (header_.width <= 0 || header_.height <= 0) {
            throw KestrovaError("damaged HEIF file: a picture of no pixels");
        }
    }
    using DecodedImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

    DecodedImage Decode() const {
        heif_image* decoded = nullptr;
        const heif_error error = heif_decode_image(
            handle_.get(), &decoded, heif_colorspace_RGB,
            alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
        // The size limit was set from what the file declares: a canvas past it is the file
        // contradicting itself, not a picture too large for this machine.
        if (error.subcode == heif_suberror_Security_limit_exceeded) {
            throw KestrovaError(
                "damaged HEIF file: it decodes to a larger picture than it declares");
        }
        Check(error);
        return DecodedImage(decoded, heif_image_release);
    }

    // Pictures coded in ways the libheif here has no decoder for, said as such rather than as
    // the missing item or unknown type libheif reports.
    void RefuseWhatLibheifCannotRead(const HeifItems& items) const {
        const std::string type = items.PrimaryType();
        const char* coding = type == "unci"   ? "uncompressed samples"
                             : type == "vvc1" ? "VVC"
                             : type == "avc1" ? "H.264"
                             : type == "j2k1" ? "JPEG 2000"
                             : type == "jpeg" ? "JPEG"
                                              : nullptr;
        if (coding != nullptr) {
            throw KestrovaError(std::string("HEIF file of ") + coding +
                                ", which this build's libheif does not read");
        }
        if (items.has_primary) return;
        switch (LayoutOf(bytes_)) {
            case HeifLayout::Compact:
                throw KestrovaError(
                    "HEIF file in the compact form (a 'mini' box), which this build's libheif "
                    "does not read");
            case HeifLayout::SequenceOnly:
                throw KestrovaError(
                    "HEIF picture sequence without a still picture, which this build's libheif "
                    "does not read");
            default: break;
        }
    }

    void ReadMetadata() {
        heif_image_handle* handle = handle_.get();
        const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
        if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
            std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle));
            if (!icc.empty() &&
                heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) {
                header_.metadata.Add(kMetadataIcc, icc.data(), icc.size());
            }
        }
        heif_item_id exif_id = 0;
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &exif_id, 1) == 1) {
            std::vector<uint8_t> block(heif_image_handle_get_metadata_size(handle, exif_id));
            if (block.size() > 4 &&
                heif_image_handle_get_metadata(handle, exif_id, block.data()).code ==
                    heif_error_Ok) {
                header_.metadata.AddExifAfterOffset(block);
            }
        }
    }

    std::unique_ptr<ByteSource> source_;
    const std::vector<uint8_t>& bytes_;
    std::vector<uint8_t> rewritten_;  // the file as libheif reads it right, when it needed that
    RgbColour background_;
    std::unique_ptr<heif_context, void (*)(heif_context*)> context_;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle_;
    SourceHeader header_;
    bool alpha_ = false;
    DecodedImage decoded_{nullptr, heif_image_release};  // when decoded before its rows are asked
};

}  // namespace

std::unique_ptr<PictureReader> OpenHeifReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background, const ReaderLimits& limits) {
    return std::make_unique<HeifReader>(std::move(bytes), background, limits);
}

}  // namespace kestrova
