/*
 * Turns one opened source into all of its outputs with at most one decode. ConvertToOutputs first
 * stores JPEG coefficients directly where it can, then works out which resampled targets the
 * remaining outputs need. A lone JPEG may be encoded while the rows arrive; otherwise the rows go
 * through RowsToEveryTarget into whole targets that are encoded afterwards. Encoded bytes pass
 * through buffers that the next output reuses, so a deliver callback must finish with them before
 * it returns.
 */
#include "conversion/SourceConversion.h"

#include <algorithm>
#include <memory>

#include "conversion/ConversionMemory.h"
#include "conversion/EncodeInFormat.h"
#include "conversion/RowsToEveryTarget.h"
#include "conversion/StreamedJpegOutput.h"
#include "conversion/WholeTargetDecoding.h"
#include "core/FileAccess.h"
#include "core/MemoryBudget.h"
#include "jpeg/JpegMarkers.h"
#include "jpeg/JpegMetadata.h"
#include "writers/PictureWriters.h"

namespace kestrova {

FileConversionResult ResultOfSource(const SourceHeader& source) {
    FileConversionResult result;
    result.source_width = source.width;
    result.source_height = source.height;
    result.bytes_read = source.file_bytes;
    return result;
}

std::optional<timespec> KeptModificationTime(const std::string& input,
                                             const ConversionOptions& options) {
    if (!options.keep_modification_time) return std::nullopt;
    return ModificationTimeOf(input);
}

std::optional<PendingOutput> WriteOutput(const OutputLocation& where,
                                         const std::vector<uint8_t>& data,
                                         const std::optional<timespec>& modification_time,
                                         const ConversionOptions& options) {
    // A returned value means the bytes still sit under a temporary name and have to be committed
    // by the caller; nullopt means the file is already in place.
    if (options.defer_commit) {
        return WriteTemporaryFile(where, data.data(), data.size(), modification_time);
    }
    WriteFileAtomically(where, data.data(), data.size(), modification_time);
    return std::nullopt;
}

namespace {

// Why an output of `plan` is not the source unchanged, or "" when it is: at the source's size,
// unturned, its colours as stored.
std::string WhyNotTheSourceUnchanged(const SourceHeader& source, const PlannedTarget& plan,
                                     const ColourPlan& colours) {
    // The first difference found is the one reported, so a picture that is both resized and turned
    // is called resized. The comparison uses the stored size, the one before turning.
    if (plan.stored_width != source.width || plan.stored_height != source.height) {
        return "resized";
    }
    if (plan.orientation != 1) return "turned upright";
    if (colours.converter) return "its colours converted to sRGB";
    return "";
}

}  // namespace

std::vector<std::string> ConvertToOutputs(ConversionWorkspace& workspace, PictureReader& reader,
                                          const ConversionOptions& options,
                                          const std::vector<PlannedTarget>& sizes,
                                          const std::vector<OutputToMake>& outputs,
                                          const DeliverOutput& deliver) {
    const SourceHeader& source = reader.Header();
    std::vector<std::string> warnings = source.warnings;
    warnings.insert(warnings.end(), source.notes.begin(), source.notes.end());
    const ColourPlan colours = PlanColours(source, options, warnings);

    // Lossless JPEG XL outputs of a JPEG: its coefficients as they are where the output would
    // be the source unchanged, made first and without decoding; the others say why not.
    std::vector<bool> made(outputs.size(), false);
    // An entry stays empty for any output that is not lossless JPEG XL of a JPEG, and deliver then
    // receives no reconstruction for it. Entries with a reason are kept until the output has been
    // made from pixels.
    std::vector<std::optional<Reconstruction>> reconstruction(outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k) {
        if (outputs[k].format != OutputFormat::Jxl || !options.lossless || !source.jpeg_stream) {
            continue;
        }
        Reconstruction stored{false,
                              WhyNotTheSourceUnchanged(source, sizes[outputs[k].size], colours)};
        // The whole stream is asked for only when nothing else rules the output out, which spares
        // the work for resized or turned outputs.
        const std::vector<uint8_t>* jpeg =
            stored.why_not.empty() ? reader.WholeJpegStream() : nullptr;
        // libjxl takes 8-bit Huffman-coded grey and YCbCr only, and would say why not on
        // standard error.
        if (jpeg != nullptr && (source.components == 4 || !IsEightBitHuffmanFrame(*jpeg))) {
            stored.why_not = "a form of JPEG that JPEG XL has no room for";
        }
        if (stored.why_not.empty()) {
            const WriterSettings settings{0, true, options.effort, options.encoder};
            if (WriteJxlOfJpeg(*jpeg, settings, workspace.encoded)) {
                stored.reconstructible = true;
                // Marks the output as finished, so the passes below neither plan a target for it
                // nor encode it again.
                made[k] = true;
                deliver(k, workspace.encoded,
                        OutputQuality(OutputFormat::Jxl, options, source.quality), stored);
                continue;
            }
            stored.why_not = "a JPEG that JPEG XL would not give back byte for byte";
        }
        reconstruction[k] = stored;
    }

    // The targets each size needs: with transparency kept, one keeping it for the formats that
    // do, and one on the background for the others.
    const bool source_alpha = options.keep_alpha && source.has_alpha;
    // Transparency is kept only when the options ask for it, the source has it and the format can
    // hold it. The same test later picks the picture to encode, so an output always finds the
    // target that was planned for it.
    const auto keeps_alpha = [&](OutputFormat format) {
        return source_alpha && FactsOf(format).keeps_alpha;
    };
    std::vector<bool> needed_alpha(sizes.size(), false), needed_plain(sizes.size(), false);
    std::vector<size_t> of_pixels;
    for (size_t k = 0; k < outputs.size(); ++k) {
        // One size can need both kinds of target: with a transparent source, a format that keeps
        // alpha and a JPEG at the same size set both flags. A size whose outputs are all made
        // already sets neither.
        if (made[k]) continue;
        (keeps_alpha(outputs[k].format) ? needed_alpha : needed_plain)[outputs[k].size] = true;
        of_pixels.push_back(k);
    }
    if (of_pixels.empty()) {
        return WarningsInOrder({}, std::move(warnings), reader);
    }
    EncoderSettings jpeg_settings = options.encoder;
    jpeg_settings.quality = OutputQuality(OutputFormat::Jpeg, options, source.quality);
    // Here outputs.size() stands for "no lone output". Only outputs made of pixels count, so a
    // JPEG beside a JPEG XL that was stored directly can still be streamed.
    const size_t lone = of_pixels.size() == 1 ? of_pixels.front() : outputs.size();
    const PlannedTarget* lone_plan = lone < outputs.size() ? &sizes[outputs[lone].size] : nullptr;
    // Turning needs the whole picture, and a size limit may need several encodes of it, so both
    // rule streaming out. An empty target also goes the other way, where it ends as an empty
    // stream.
    const bool streamed = lone_plan != nullptr && outputs[lone].format == OutputFormat::Jpeg &&
                          lone_plan->orientation == 1 && lone_plan->stored_width > 0 &&
                          lone_plan->stored_height > 0 && options.size_limit == 0;

    uint64_t total_bytes = 0;
    size_t branches = 0;
    for (const bool alpha : {true, false}) {
        for (size_t s = 0; s < sizes.size(); ++s) {
            if (!(alpha ? needed_alpha : needed_plain)[s]) continue;
            const PlannedTarget& plan = sizes[s];
            // A streamed target is not held whole, which the third value of the target's
            // description tells the estimate.
            const uint64_t bytes = ConversionMemoryBytes(
                {source.width, source.height, source.components, source.decoder_bytes},
                {plan.stored_width, plan.stored_height, !streamed, jpeg_settings, plan.filter});
            // The decoder is counted once, however many targets its rows go to.
            const uint64_t branch =
                bytes - (branches == 0 ? 0 : std::min(bytes, source.decoder_bytes));
            // With a decoder of 10 MB and two plain targets estimated at 30 MB each, the sum is 30
            // + 20 = 50 MB. The min above keeps the unsigned subtraction from wrapping when an
            // estimate is below the decoder's share.
            total_bytes += alpha ? WithAlphaKept(branch, source.decoder_bytes) : branch;
            ++branches;
        }
    }
    EnsureMemoryFor(total_bytes);

    std::vector<PictureMetadata> kept(sizes.size());
    for (size_t s = 0; s < sizes.size(); ++s) {
        if (!needed_alpha[s] && !needed_plain[s]) continue;
        const PlannedTarget& plan = sizes[s];
        // What the metadata of every size would say alike is said once.
        std::vector<std::string> metadata_warnings;
        kept[s] =
            KeptMetadata(source.metadata, options, plan.orientation != 1, source.upright_already,
                         plan.stored_width != source.width || plan.stored_height != source.height,
                         plan.width, plan.height, colours.drop_profile, metadata_warnings);
        for (std::string& warning : metadata_warnings) {
            // The search covers the whole list, so a metadata warning is also dropped when the
            // source or the colour plan has already said the same.
            if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) {
                warnings.push_back(std::move(warning));
            }
        }
    }

    std::vector<std::string> decoder_warnings;
    // A null pointer tells the decoder that nobody collects its warnings.
    std::vector<std::string>* said = options.report_damage ? &decoder_warnings : nullptr;
    TJPEGImage& image = workspace.image;
    if (streamed) {
        EncodeWhileDecoding(workspace, image, workspace.encoded, *lone_plan, jpeg_settings,
                            SegmentsOfMetadata(kept[outputs[lone].size]), colours, reader, said);
        image.TakeEncodedData(workspace.encoded, jpeg_settings);
        // Checked before deliver, so a file refused for damage hands over no streamed output.
        FailIfDamagedUnderStrict(options, decoder_warnings);
        deliver(lone, image.CompressedData(), jpeg_settings.quality, std::nullopt);
        return WarningsInOrder(std::move(decoder_warnings), std::move(warnings), reader);
    }

    // Each target in buffers of its own: the first in the workspace's, the others in its
    // spare ones, kept from file to file.
    size_t slots = 0;
    // Slot 0 is the workspace itself and slot 1 is set_branches[0]. The spare buffers are held by
    // pointer, so references given out earlier stay valid while the vector grows.
    const auto buffers = [&]() -> TargetBuffers& {
        const size_t slot = slots++;
        if (slot == 0) return workspace;
        while (workspace.set_branches.size() < slot) {
            workspace.set_branches.push_back(std::make_unique<TargetBuffers>());
        }
        return *workspace.set_branches[slot - 1];
    };
    // Both lists are indexed by size and stay null where that kind of target is not needed.
    std::vector<std::unique_ptr<WholeTargetDecoding>> alpha_targets(sizes.size());
    std::vector<std::unique_ptr<WholeTargetDecoding>> plain_targets(sizes.size());
    std::vector<const Bitmap*> plain_stored(sizes.size(), nullptr);
    std::vector<ResampleWhileDecoding*> alpha_sinks, plain_sinks;
    for (size_t s = 0; s < sizes.size(); ++s) {
        if (!needed_alpha[s]) continue;
        alpha_targets[s] =
            std::make_unique<WholeTargetDecoding>(buffers(), sizes[s], colours, true);
        alpha_sinks.push_back(&alpha_targets[s]->Sink());
    }
    for (size_t s = 0; s < sizes.size(); ++s) {
        if (!needed_plain[s]) continue;
        TargetBuffers& made_in = buffers();
        // Kept for JPEG outputs whose Picture() is null: the image object is then given this
        // bitmap. It lives in the workspace, which matters because Assign keeps only a pointer to
        // it.
        plain_stored[s] = &made_in.target;
        plain_targets[s] = std::make_unique<WholeTargetDecoding>(made_in, sizes[s], colours, false);
        plain_sinks.push_back(&plain_targets[s]->Sink());
    }
    // At least one sink exists here, since of_pixels is not empty; the fan-out relies on that when
    // it uses its front target. Alpha sinks are passed first, as it expects.
    RowsToEveryTarget fan_out(alpha_sinks, plain_sinks, options.background);
    reader.DecodeRows(fan_out, colours.WhileDecoding(), said);
    // No output made of pixels has been delivered yet, so a strict failure stops them all. JPEG XL
    // outputs stored directly have been handed over by then.
    FailIfDamagedUnderStrict(options, decoder_warnings);

    for (size_t s = 0; s < sizes.size(); ++s) {
        if (!needed_alpha[s] && !needed_plain[s]) continue;
        // Each target's pictures, turned upright once.
        const Bitmap* plain = needed_plain[s] ? plain_targets[s]->Picture() : nullptr;
        const Bitmap* kept_colours = needed_alpha[s] ? alpha_targets[s]->Picture() : nullptr;
        // Alpha is asked for only after Picture() has returned a picture, and both are shared by
        // all outputs of this size.
        const Bitmap* alpha = kept_colours != nullptr ? alpha_targets[s]->Alpha() : nullptr;
        for (size_t k = 0; k < outputs.size(); ++k) {
            if (outputs[k].size != s || made[k]) continue;
            const OutputFormat format = outputs[k].format;
            const bool with_alpha = keeps_alpha(format);
            const Bitmap* picture = with_alpha ? kept_colours : plain;
            const int quality = OutputQuality(format, options, source.quality);
            if (format != OutputFormat::Jpeg) {
                if (picture == nullptr) throw NoPixelsError(sizes[s].width, sizes[s].height);
                const int written =
                    EncodeInFormat(format, *picture, with_alpha ? alpha : nullptr, quality, options,
                                   kept[s], workspace.encoded, workspace.trial_encoded);
                // Reports the quality the encoder returned, which need not be the one requested.
                deliver(k, workspace.encoded, written, reconstruction[k]);
                continue;
            }
            // The image object takes the settings once the file gets as far as encoding, as
            // it would if the picture were whole first, and the stream once it is made.
            EncoderSettings settings = options.encoder;
            settings.quality = quality;
            image.SetEncoder(settings);
            if (picture == nullptr) {
                // Compress finds the assigned bitmap empty, clears its buffer and leaves a present
                // stream of zero bytes instead of raising an error.
                image.Assign(*plain_stored[s]);
                image.Compress();  // an empty stream
            } else {
                // The returned quality replaces the requested one before the image takes the
                // settings, so the image and deliver report the same number.
                settings.quality =
                    EncodeInFormat(format, *picture, nullptr, quality, options, kept[s],
                                   workspace.encoded, workspace.trial_encoded);
                image.TakeEncodedData(workspace.encoded, settings);
            }
            deliver(k, image.CompressedData(), settings.quality, std::nullopt);
        }
    }
    return WarningsInOrder(std::move(decoder_warnings), std::move(warnings), reader);
}

}  // namespace kestrova
