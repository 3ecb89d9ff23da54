#include "conversion/ImageConversion.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "conversion/ConversionMemory.h"
#include "conversion/ConversionPlanning.h"
#include "conversion/EncodeInFormat.h"
#include "conversion/ResampleWhileDecoding.h"
#include "conversion/ShrinkOnLoad.h"
#include "conversion/SizeLimitedEncoding.h"
#include "conversion/WholeTargetDecoding.h"
#include "conversion/colour/ColourProfile.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"
#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMetadata.h"
#include "picture/ExifBlock.h"
#include "picture/Orientation.h"
#include "readers/FormatReaders.h"
#include "readers/PictureFormats.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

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

// The whole target, decoded and turned upright; nullptr for an empty one. With `alpha`, the
// transparency of a source that has it is kept: the colours are premultiplied and `*alpha`
// points to the alpha (in each channel), upright too; nullptr when the source had none.
const Bitmap* DecodeWholeTarget(ConversionWorkspace& workspace, const PlannedTarget& plan,
                                const ColourPlan& colours, PictureReader& source,
                                std::vector<std::string>* decoder_warnings,
                                const Bitmap** alpha = nullptr) {
    WholeTargetDecoding target(workspace, plan, colours, alpha != nullptr);
    source.DecodeRows(target.Sink(), colours.WhileDecoding(), decoder_warnings);
    const Bitmap* picture = target.Picture();
    if (alpha != nullptr) *alpha = picture != nullptr ? target.Alpha() : nullptr;
    return picture;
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
        throw NoPixelsError(plan.width, plan.height);
    }
    return EncodeInFormat(options.output_format, *picture, alpha, quality, options, kept,
                          workspace.encoded, workspace.trial_encoded);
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
        throw NoPixelsError(plan.width, plan.height);
    }
    // Damage the reader found in the header fails the file before it is decoded.
    FailIfDamagedUnderStrict(options, source.warnings);

    // The quality the source has unless one is given; it and the encoding become the image
    // object's once the file gets as far as encoding, as they would if the picture were whole
    // first.
    const OutputFormat format = options.output_format;
    const bool jpeg = format == OutputFormat::Jpeg;
    CheckFitsFormat(format, plan.width, plan.height, options);
    EncoderSettings encoding = options.encoder;
    encoding.quality = OutputQuality(format, options, source.quality);

    // Held whole to be turned, or to be encoded more than once within a size limit; otherwise
    // each target row is encoded as soon as it is made.
    const bool streamed = jpeg && plan.orientation == 1 && plan.stored_width > 0 &&
                          plan.stored_height > 0 && options.size_limit == 0;
    const uint64_t conversion_bytes = ConversionMemoryBytes(
        {source.width, source.height, source.components, source.decoder_bytes},
        {plan.stored_width, plan.stored_height, !streamed, encoding, plan.filter});
    // Kept transparency takes a second ring of rows and target of the same sizes.
    const bool keep_alpha = options.keep_alpha && FactsOf(format).keeps_alpha && source.has_alpha;
    EnsureMemoryFor(keep_alpha ? WithAlphaKept(conversion_bytes, source.decoder_bytes)
                               : conversion_bytes);
    std::vector<std::string> warnings = source.warnings;
    warnings.insert(warnings.end(), source.notes.begin(), source.notes.end());
    const ColourPlan colours = PlanColours(source, options, warnings);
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
    FailIfDamagedUnderStrict(options, decoder_warnings);
    converted.warnings = WarningsInOrder(std::move(decoder_warnings), std::move(warnings), reader);
    converted.width = plan.width;
    converted.height = plan.height;
    return converted;
}

}  // namespace

ConvertedPicture ConvertLoadedPicture(ConversionWorkspace& workspace,
                                      const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader =
            LoadedJpegReader(workspace.image, {MetadataKindsUsed(options), MaxPixelsRead(options)});
        return ConvertSource(workspace, *reader, options);
    });
}

FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const OutputLocation& output, const ConversionOptions& options) {
    return Explained(options, [&] {
        TJPEGImage& image = workspace.image;
        const std::unique_ptr<PictureReader> reader = OpenSourceFile(workspace, input, options);
        const SourceHeader& source = reader->Header();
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
