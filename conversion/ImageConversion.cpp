#include "conversion/ImageConversion.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "conversion/ColourProfile.h"
#include "conversion/ConversionMemory.h"
#include "conversion/Orientation.h"
#include "conversion/ShrinkOnLoad.h"
#include "conversion/SizeLimitedEncoding.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"
#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMetadata.h"
#include "picture/ExifBlock.h"
#include "readers/FormatReaders.h"
#include "readers/PictureFormats.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

// Where finished target rows go.
class TargetRows {
public:
    virtual ~TargetRows() = default;
    virtual uint8_t* Row(int y) = 0;
    virtual void RowDone(int y) = 0;
};

// Into the rows of a whole target bitmap.
class WholeTarget : public TargetRows {
public:
    explicit WholeTarget(Bitmap& target) : target_(target) {}
    uint8_t* Row(int y) override { return target_.Row(y); }
    void RowDone(int) override {}

private:
    Bitmap& target_;
};

// Each row to the encoder as soon as it is made, through a one-row buffer. Sets `failed` when
// the encoder fails, as opposed to the decoder feeding it.
class EncodedTarget : public TargetRows {
public:
    EncodedTarget(Bitmap& row, int width, int height, const EncoderSettings& settings,
                  const std::vector<JpegMarker>& markers, std::vector<uint8_t>& out, bool& failed)
        : row_(row), failed_(failed), encoder_(Encoding([&] {
              return std::make_unique<JpegRowEncoder>(width, height, settings, markers, out);
          })) {}
    uint8_t* Row(int) override { return row_.Row(0); }
    void RowDone(int) override {
        Encoding([&] { encoder_->WriteRow(row_.Row(0)); });
    }
    void Finish() {
        Encoding([&] { encoder_->Finish(); });
    }

private:
    template <typename F>
    auto Encoding(F step) -> decltype(step()) {
        try {
            return step();
        } catch (...) {
            failed_ = true;
            throw;
        }
    }

    Bitmap& row_;
    bool& failed_;
    std::unique_ptr<JpegRowEncoder> encoder_;
};

// Takes decoded rows into a ring of source rows and makes each target row as soon as all the
// source rows it covers have arrived; with `target_colours`, each target row is converted.
class ResampleWhileDecoding : public DecodedRowSink {
public:
    ResampleWhileDecoding(Bitmap& ring, int target_width, int target_height, TargetRows& target,
                          Resampler& resampler, ResampleFilter filter, bool shrink_on_load,
                          const ColourConverter* target_colours)
        : ring_(ring),
          target_width_(target_width),
          target_height_(target_height),
          target_(target),
          resampler_(resampler),
          filter_(filter),
          shrink_on_load_(shrink_on_load),
          target_colours_(target_colours) {}

    int ShrinkOnLoadEighths(int width, int height) override {
        if (!shrink_on_load_) return 8;
        return kestrova::ShrinkOnLoadEighths(width, height, target_width_, target_height_);
    }

    void CoveredEighths(int64_t width, int64_t height) override {
        covered_width_eighths_ = width;
        covered_height_eighths_ = height;
        if (alpha_ != nullptr) alpha_->CoveredEighths(width, height);
    }

    // Keeps the alpha of RGBA rows through `twin`, which resamples it onto the same target.
    void KeepAlphaIn(ResampleWhileDecoding& twin) { alpha_ = &twin; }
    bool KeepsAlpha() const override { return alpha_ != nullptr; }
    void AlphaRow(int y, const uint8_t* rgba, int width) override {
        uint8_t* out = alpha_->RowBuffer(y);
        for (int x = 0; x < width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = rgba[4 * x + 3];
        alpha_->RowsDone(y + 1);
        saw_alpha_ = true;
    }
    bool SawAlpha() const { return saw_alpha_; }

    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        format_ = format;
        if (alpha_ != nullptr) alpha_->Start(width, height, PixelFormat::Rgb24, {});
        const bool resampling = target_width_ > 0 && target_height_ > 0 && width > 0 && height > 0;
        if (resampling) {
            resampler_.Begin(width, height, target_width_, target_height_, filter_,
                             covered_width_eighths_, covered_height_eighths_);
        }
        // The rows a target row needs, and a band being decoded after them.
        const int most = resampling ? resampler_.MostSourceRows() : 0;
        ring_rows_ = std::max(1, std::min(height, most + 2 * kBand));
        ring_.Reset(width, ring_rows_, format);
        ring_.Palette() = palette;
        next_target_row_ = resampling ? 0 : target_height_;
    }
    uint8_t* RowBuffer(int y) override { return ring_.Row(y % ring_rows_); }
    void RowsDone(int end) override {
        while (next_target_row_ < target_height_) {
            const int y = next_target_row_;
            const int first = resampler_.FirstSourceRow(y);
            const int count = resampler_.SourceRowCount(y);
            if (first + count > end) return;
            rows_.clear();
            for (int k = 0; k < count; ++k) rows_.push_back(ring_.Row((first + k) % ring_rows_));
            uint8_t* row = target_.Row(y);
            resampler_.ResampleRow(y, rows_.data(), format_, ring_.Palette(), row);
            if (target_colours_ != nullptr) target_colours_->Rgb(row, target_width_);
            target_.RowDone(y);
            ++next_target_row_;
        }
    }

private:
    static constexpr int kBand = 16;  // the decoder's rows per read
    Bitmap& ring_;
    const int target_width_;
    const int target_height_;
    TargetRows& target_;
    Resampler& resampler_;
    const ResampleFilter filter_;
    const bool shrink_on_load_;
    const ColourConverter* target_colours_;
    PixelFormat format_ = PixelFormat::Rgb24;
    int64_t covered_width_eighths_ = 0;  // 0: the whole decoded size
    int64_t covered_height_eighths_ = 0;
    int ring_rows_ = 1;
    int next_target_row_ = 0;
    std::vector<const uint8_t*> rows_;
    ResampleWhileDecoding* alpha_ = nullptr;
    bool saw_alpha_ = false;
};

// The size request for fitting a w x h picture into a box: the limiting side's box alone, in
// pixel mode with proportions.
SizeOptions FitSize(int w, int h, const ConversionOptions::Box& box) {
    const bool width_limits =
        static_cast<int64_t>(box.width) * h <= static_cast<int64_t>(box.height) * w;
    SizeOptions size{SizeMode::Pixels, true, "", ""};
    (width_limits ? size.width_text : size.height_text) =
        std::to_string(width_limits ? box.width : box.height);
    return size;
}

// The metadata to write, with EXIF and XMP marked upright for a picture that was turned. An
// EXIF block that cannot be marked safely is left out, with a warning: written as it is, it
// would have viewers turn the upright picture again.
// An EXIF block of a picture written at another size (turned or not) takes the new pixel size
// where it can be written safely.
// A picture its reader turned upright (`upright_already`) has its EXIF marked upright too.
PictureMetadata KeptMetadata(const PictureMetadata& metadata, const ConversionOptions& options,
                             bool turned, bool upright_already, bool resized, int width, int height,
                             bool drop_profile, std::vector<std::string>& warnings) {
    const unsigned kinds = options.keep_metadata & (drop_profile ? ~kMetadataIcc : ~0u);
    PictureMetadata kept;
    for (MetadataBlock block : metadata.blocks) {
        if ((block.kind & kinds) == 0) continue;
        if (!(options.auto_rotate && turned) && !upright_already) {
            if (resized && block.kind == kMetadataExif)
                SetExifPixelSize(block.bytes, width, height);
            kept.blocks.push_back(std::move(block));
            continue;
        }
        if (block.kind == kMetadataExif && !MarkExifUpright(block.bytes, width, height)) {
            warnings.push_back(
                "the EXIF block could not be marked upright safely and was left out");
            continue;
        }
        if (block.kind == kMetadataXmp) MarkXmpUpright(block.bytes);
        kept.blocks.push_back(std::move(block));
    }
    return kept;
}

}  // namespace

namespace {

// What becomes of the source's colour profile.
struct ColourPlan {
    std::shared_ptr<const ProfileToSrgb> converter;  // none: the pixels stay as decoded
    // RGB is converted on the target rows: the transform is per pixel, and after a reduction
    // there are fewer of them (a quarter at half size). CMYK and grey are converted as they
    // are decoded, since the resampler takes neither.
    bool on_target_rows = false;
    bool drop_profile = false;  // never written, even when metadata is kept

    const ColourConverter* WhileDecoding() const {
        return on_target_rows ? nullptr : converter.get();
    }
    const ColourConverter* OnTargetRows() const {
        return on_target_rows ? converter.get() : nullptr;
    }
};

// An embedded profile's colours become sRGB, unless the profile is sRGB, or an RGB source keeps
// its profile (then pixels and profile stay together). A grey or CMYK profile never goes into
// an RGB output. A profile that cannot be used is a warning.
ColourPlan PlanColours(int components, const PictureMetadata& metadata,
                       const ConversionOptions& options, std::vector<std::string>& warnings) {
    ColourPlan plan;
    const std::vector<uint8_t> profile = metadata.IccProfile();
    if (profile.empty()) return plan;
    const DecodedColours colours = components == 1   ? DecodedColours::Grey
                                   : components == 4 ? DecodedColours::InvertedCmyk
                                                     : DecodedColours::Rgb;
    plan.drop_profile = colours != DecodedColours::Rgb;
    plan.on_target_rows = colours == DecodedColours::Rgb;
    if (colours == DecodedColours::Rgb && (options.keep_metadata & kMetadataIcc) != 0) return plan;
    ProfileToSrgb::Outcome outcome = ProfileToSrgb::For(profile, colours);
    if (!outcome.problem.empty()) warnings.push_back(outcome.problem);
    plan.converter = std::move(outcome.converter);
    return plan;
}

// The target of one picture: its size as seen (upright) and as stored, and how it is made.
struct PlannedTarget {
    int orientation = 1;  // how the picture is stored (EXIF), 1 without --auto-rotate
    int width = 0, height = 0;
    int stored_width = 0, stored_height = 0;
    ResampleFilter filter = ResampleFilter::Area;
    bool shrink_on_load = false;  // decoded at a reduced scale where the target allows
};

// Step 1 of the conversion: every size rule, before anything is decoded.
PlannedTarget PlanTarget(const SourceHeader& source, const ConversionOptions& options) {
    PlannedTarget plan;
    plan.filter = options.filter;
    plan.shrink_on_load = options.shrink_on_load;
    if (options.auto_rotate && !source.upright_already) {
        if (source.metadata.orientation != 0) {
            plan.orientation = source.metadata.orientation;
        } else if (const MetadataBlock* exif = source.metadata.First(kMetadataExif)) {
            plan.orientation = ExifOrientation(exif->bytes);
        }
    }
    const bool swaps = SwapsSides(plan.orientation);
    const int seen_width = swaps ? source.height : source.width;
    const int seen_height = swaps ? source.width : source.height;

    const TargetSize size = ComputeTargetSize(
        seen_width, seen_height,
        options.fit ? FitSize(seen_width, seen_height, *options.fit) : options.size);
    // Half a pixel more before truncation rounds to the nearest; what the boxes give exactly is
    // a whole number already.
    const double rounding = options.round_sizes ? 0.5 : 0.0;
    plan.width = TargetPixels(size.width + rounding);
    plan.height = TargetPixels(size.height + rounding);
    if (options.shrink_only && (plan.width > seen_width || plan.height > seen_height)) {
        plan.width = seen_width;
        plan.height = seen_height;
    }
    // A strip fitted into a box keeps at least one pixel across, like the box's side does.
    if (options.fit && seen_width > 0 && seen_height > 0) {
        plan.width = std::max(plan.width, 1);
        plan.height = std::max(plan.height, 1);
    }
    // The target as the picture is stored; turned upright after the resample, where it is small.
    plan.stored_width = swaps ? plan.height : plan.width;
    plan.stored_height = swaps ? plan.width : plan.height;
    return plan;
}

// Source rows in, target rows out: the decoder feeds the resampler, whose rows go straight to
// an encoder of the conversion's own.
void EncodeWhileDecoding(ConversionWorkspace& workspace, const PlannedTarget& plan,
                         const EncoderSettings& encoding, const std::vector<JpegMarker>& markers,
                         const ColourPlan& colours, PictureReader& source,
                         std::vector<std::string>* decoder_warnings) {
    TJPEGImage& image = workspace.image;
    workspace.target.Reset(plan.stored_width, 1, PixelFormat::Rgb24);
    bool encoding_failed = false;
    try {
        EncodedTarget rows(workspace.target, plan.stored_width, plan.stored_height, encoding,
                           markers, workspace.encoded, encoding_failed);
        ResampleWhileDecoding sink(workspace.source_rows, plan.stored_width, plan.stored_height,
                                   rows, workspace.resampler, plan.filter, plan.shrink_on_load,
                                   colours.OnTargetRows());
        source.DecodeRows(sink, colours.WhileDecoding(), decoder_warnings);
        rows.Finish();
    } catch (...) {
        // A file that failed to decode leaves the settings as they were; one that failed to
        // encode leaves them as the encoding set them.
        if (encoding_failed) image.SetEncoder(encoding);
        throw;
    }
    image.TakeEncodedData(workspace.encoded, encoding);
}

// A bitmap of the target's stored size, sized anew only when its size changes.
void SizeForTarget(Bitmap& target, const PlannedTarget& plan) {
    if (target.Width() != plan.stored_width || target.Height() != plan.stored_height) {
        target.Reset(plan.stored_width, plan.stored_height, PixelFormat::Rgb24);
    }
}

// `target` turned upright as the plan says, in `upright` when it must turn.
const Bitmap* Upright(Bitmap& target, const PlannedTarget& plan, Bitmap& upright) {
    if (plan.orientation == 1) return &target;
    TurnUpright(target, plan.orientation, upright);
    return &upright;
}

// The whole target, decoded and turned upright; nullptr for an empty one. With `alpha`, the
// transparency of a source that has it is kept: the colours are premultiplied and `*alpha`
// points to the alpha (in each channel), upright too; nullptr when the source had none.
const Bitmap* DecodeWholeTarget(ConversionWorkspace& workspace, const PlannedTarget& plan,
                                const ColourPlan& colours, PictureReader& source,
                                std::vector<std::string>* decoder_warnings,
                                const Bitmap** alpha = nullptr) {
    Bitmap& target = workspace.target;
    SizeForTarget(target, plan);
    WholeTarget whole(target);
    ResampleWhileDecoding sink(workspace.source_rows, plan.stored_width, plan.stored_height, whole,
                               workspace.resampler, plan.filter, plan.shrink_on_load,
                               colours.OnTargetRows());
    WholeTarget alpha_whole(workspace.alpha_target);
    ResampleWhileDecoding alpha_sink(workspace.alpha_rows, plan.stored_width, plan.stored_height,
                                     alpha_whole, workspace.alpha_resampler, plan.filter,
                                     plan.shrink_on_load, nullptr);
    if (alpha != nullptr) {
        *alpha = nullptr;
        SizeForTarget(workspace.alpha_target, plan);
        sink.KeepAlphaIn(alpha_sink);
    }
    source.DecodeRows(sink, colours.WhileDecoding(), decoder_warnings);
    if (target.Empty()) return nullptr;
    if (alpha != nullptr && sink.SawAlpha()) {
        *alpha = Upright(workspace.alpha_target, plan, workspace.alpha_upright);
    }
    return Upright(target, plan, workspace.upright);
}

// The whole target first, turned upright, then encoded; with a size limit, at the highest
// quality that keeps within it. Returns the quality written.
int EncodeWhole(ConversionWorkspace& workspace, const PlannedTarget& plan,
                const EncoderSettings& encoding, uint64_t size_limit,
                const std::vector<JpegMarker>& markers, const ColourPlan& colours,
                PictureReader& source, std::vector<std::string>* decoder_warnings) {
    TJPEGImage& image = workspace.image;
    const Bitmap* picture = DecodeWholeTarget(workspace, plan, colours, source, decoder_warnings);
    image.SetEncoder(encoding);
    if (picture == nullptr) {
        image.Assign(workspace.target);
        image.Compress();  // an empty stream
        return encoding.quality;
    }
    EncoderSettings written = encoding;
    if (size_limit > 0) {
        written.quality = EncodeWithinSize(*picture, encoding, encoding.quality, size_limit,
                                           markers, workspace.encoded, workspace.trial_encoded);
    } else {
        EncodeJpeg(*picture, encoding, markers, workspace.encoded);
    }
    image.TakeEncodedData(workspace.encoded, written);
    return written.quality;
}

// The whole target in a format besides JPEG, into `workspace.encoded`; with a size limit, at
// the highest quality that keeps within it. Returns the quality written.
int WriteWholeInFormat(ConversionWorkspace& workspace, const PlannedTarget& plan,
                       const ConversionOptions& options, int quality, bool keep_alpha,
                       const PictureMetadata& kept, const ColourPlan& colours,
                       PictureReader& source, std::vector<std::string>* decoder_warnings) {
    const Bitmap* alpha = nullptr;
    const Bitmap* picture = DecodeWholeTarget(workspace, plan, colours, source, decoder_warnings,
                                              keep_alpha ? &alpha : nullptr);
    if (picture == nullptr) {
        throw KestrovaError("the new size " + std::to_string(plan.width) + " x " +
                            std::to_string(plan.height) + " has no pixels");
    }
    WriterSettings settings{quality, options.lossless, options.effort};
    const auto write = [&](int q, std::vector<uint8_t>& out) {
        settings.quality = q;
        WritePicture(options.output_format, *picture, alpha, settings, kept, out);
    };
    if (options.size_limit == 0) {
        write(quality, workspace.encoded);
        return quality;
    }
    return HighestQualityWithin(options.size_limit, quality, write, workspace.encoded,
                                workspace.trial_encoded);
}

}  // namespace

namespace {

// Steps 1 to 5; a JPEG output goes to `workspace.image`, one in another format to
// `workspace.encoded`.
ConvertedPicture ConvertSource(ConversionWorkspace& workspace, PictureReader& reader,
                               const ConversionOptions& options) {
    const SourceHeader& source = reader.Header();
    const PlannedTarget plan = PlanTarget(source, options);
    // Refused from the header: an empty target is so before anything is decoded or written.
    if (options.empty_output_fails && (plan.width == 0 || plan.height == 0)) {
        throw KestrovaError("the new size " + std::to_string(plan.width) + " x " +
                            std::to_string(plan.height) + " has no pixels");
    }
    // Damage the reader found in the header fails the file before it is decoded.
    if (options.strict && !source.warnings.empty()) {
        throw KestrovaError("damaged file: " + source.warnings.front());
    }

    // The quality the source has unless one is given; it and the encoding become the image
    // object's once the file gets as far as encoding, as they would if the picture were whole
    // first.
    const OutputFormat format = options.output_format;
    const bool jpeg = format == OutputFormat::Jpeg;
    if (!jpeg && std::max(plan.width, plan.height) > LargestSide(format)) {
        throw KestrovaError("the new size " + std::to_string(plan.width) + " x " +
                            std::to_string(plan.height) + " is larger than " +
                            std::string(OutputFormatTitle(format)) + " allows (" +
                            std::to_string(LargestSide(format)) + " pixels a side)");
    }
    EncoderSettings encoding = options.encoder;
    if (!options.change_quality) encoding.quality = jpeg ? source.quality : DefaultQuality(format);
    // Under a size limit the quality given is the highest tried; without one, any.
    if (options.size_limit > 0 && !options.change_quality) encoding.quality = 100;

    // Held whole to be turned, or to be encoded more than once within a size limit; otherwise
    // each target row is encoded as soon as it is made.
    const bool streamed = jpeg && plan.orientation == 1 && plan.stored_width > 0 &&
                          plan.stored_height > 0 && options.size_limit == 0;
    const uint64_t conversion_bytes = ConversionMemoryBytes(
        {source.width, source.height, source.components, source.decoder_bytes},
        {plan.stored_width, plan.stored_height, !streamed, encoding, plan.filter});
    // Kept transparency takes a second ring of rows and target of the same sizes.
    const bool keep_alpha = options.keep_alpha && !jpeg && source.has_alpha;
    EnsureMemoryFor(keep_alpha
                        ? 2 * conversion_bytes - std::min(conversion_bytes, source.decoder_bytes)
                        : conversion_bytes);
    std::vector<std::string> warnings = source.warnings;
    warnings.insert(warnings.end(), source.notes.begin(), source.notes.end());
    const ColourPlan colours = PlanColours(source.components, source.metadata, options, warnings);
    const PictureMetadata kept =
        KeptMetadata(source.metadata, options, plan.orientation != 1, source.upright_already,
                     plan.stored_width != source.width || plan.stored_height != source.height,
                     plan.width, plan.height, colours.drop_profile, warnings);
    const std::vector<JpegMarker> markers =
        jpeg ? SegmentsOfMetadata(kept) : std::vector<JpegMarker>{};

    std::vector<std::string> decoder_warnings;
    std::vector<std::string>* said = options.explain_errors ? &decoder_warnings : nullptr;
    ConvertedPicture converted;
    converted.quality = encoding.quality;
    if (!jpeg) {
        converted.quality = WriteWholeInFormat(workspace, plan, options, encoding.quality,
                                               keep_alpha, kept, colours, reader, said);
    } else if (streamed) {
        EncodeWhileDecoding(workspace, plan, encoding, markers, colours, reader, said);
    } else {
        converted.quality = EncodeWhole(workspace, plan, encoding, options.size_limit, markers,
                                        colours, reader, said);
    }
    if (options.strict && !decoder_warnings.empty()) {
        throw KestrovaError("damaged file: " + decoder_warnings.front());
    }
    warnings.insert(warnings.begin(), decoder_warnings.begin(), decoder_warnings.end());
    for (std::string& note : reader.NotesAfterDecoding()) warnings.push_back(std::move(note));
    converted.warnings = std::move(warnings);
    converted.width = plan.width;
    converted.height = plan.height;
    return converted;
}

// The kinds of metadata a conversion with `options` uses: the profile always, EXIF for its
// orientation, and what is kept.
unsigned MetadataKindsUsed(const ConversionOptions& options) {
    return kMetadataIcc | options.keep_metadata | (options.auto_rotate ? kMetadataExif : 0u);
}

// Runs `convert`; with `explain_errors`, a JPEG error is raised with the library's own words
// after its number.
template <typename Convert>
auto Explained(const ConversionOptions& options, Convert convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const JpegError& error) {
        if (!options.explain_errors || error.LibraryText().empty()) throw;
        throw KestrovaError(std::string(error.what()) + ": " + error.LibraryText());
    }
}

}  // namespace

ConvertedPicture ConvertLoadedPicture(ConversionWorkspace& workspace,
                                      const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader =
            LoadedJpegReader(workspace.image, MetadataKindsUsed(options));
        return ConvertSource(workspace, *reader, options);
    });
}

FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const OutputLocation& output, const ConversionOptions& options) {
    return Explained(options, [&] {
        TJPEGImage& image = workspace.image;
        const std::unique_ptr<PictureReader> reader = OpenPictureReader(
            {input, image, options.background, MetadataKindsUsed(options), options.page},
            !options.other_formats);
        const SourceHeader& source = reader->Header();
        if (options.explain_errors && source.file_bytes == 0) throw KestrovaError("empty file");
        FileConversionResult result;
        result.source_width = source.width;
        result.source_height = source.height;
        result.bytes_read = source.file_bytes;
        std::optional<timespec> modification_time;
        if (options.keep_modification_time) modification_time = ModificationTimeOf(input);
        ConvertedPicture converted = ConvertSource(workspace, *reader, options);
        result.warnings = std::move(converted.warnings);
        result.width = converted.width;  // the picture written, upright
        result.height = converted.height;
        result.quality = converted.quality;
        const std::vector<uint8_t>& data = options.output_format == OutputFormat::Jpeg
                                               ? image.CompressedData()
                                               : workspace.encoded;
        if (options.defer_commit) {
            result.pending =
                WriteTemporaryFile(output, data.data(), data.size(), modification_time);
        } else {
            WriteFileAtomically(output, data.data(), data.size(), modification_time);
        }
        result.bytes_written = data.size();
        return result;
    });
}

}  // namespace kestrova
