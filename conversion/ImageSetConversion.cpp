#include "conversion/ImageSetConversion.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "conversion/ConversionMemory.h"
#include "conversion/ConversionPlanning.h"
#include "conversion/EncodeInFormat.h"
#include "conversion/ResampleWhileDecoding.h"
#include "conversion/WholeTargetDecoding.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/MemoryBudget.h"
#include "core/NameTemplate.h"
#include "readers/FormatReaders.h"
#include "readers/PictureFormats.h"
#include "writers/PictureWriters.h"

namespace kestrova {

struct ImageSetConversion::Size {
    PlannedTarget plan;
    bool at_source_size = false;
};

namespace {

// Hands each decoded row to every size's resampler: the decoder writes into the first one's
// ring, and the rows are copied into the others' before each takes them.
class RowsToEverySize : public DecodedRowSink {
public:
    // `keeping_alpha` sizes first (transparency kept, colours premultiplied), then `plain` ones
    // (on `background`, as a format without transparency shows it, composited from the very
    // rows a single run of that format composites).
    RowsToEverySize(std::vector<ResampleWhileDecoding*> keeping_alpha,
                    std::vector<ResampleWhileDecoding*> plain, RgbColour background)
        : sizes_(std::move(keeping_alpha)), first_plain_(sizes_.size()), background_(background) {
        sizes_.insert(sizes_.end(), plain.begin(), plain.end());
    }

    // The decode scale the largest size needs.
    int ShrinkOnLoadEighths(int width, int height) override {
        int eighths = 1;
        for (ResampleWhileDecoding* size : sizes_) {
            eighths = std::max(eighths, size->ShrinkOnLoadEighths(width, height));
        }
        return eighths;
    }
    void CoveredEighths(int64_t width, int64_t height) override {
        for (ResampleWhileDecoding* size : sizes_) size->CoveredEighths(width, height);
    }
    bool KeepsAlpha() const override { return sizes_.front()->KeepsAlpha(); }
    void AlphaRow(int y, const uint8_t* rgba, int width) override {
        for (size_t k = 0; k < first_plain_; ++k) sizes_[k]->AlphaRow(y, rgba, width);
        for (size_t k = first_plain_; k < sizes_.size(); ++k) {
            CompositeRow(rgba, sizes_[k]->RowBuffer(y), width, background_);
        }
        composited_[size_t(y)] = true;
    }
    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        row_bytes_ = static_cast<size_t>(width) * (format == PixelFormat::Rgb24 ? 3 : 1);
        composited_.assign(size_t(std::max(height, 0)), false);
        for (ResampleWhileDecoding* size : sizes_) size->Start(width, height, format, palette);
    }
    uint8_t* RowBuffer(int y) override { return sizes_.front()->RowBuffer(y); }
    void RowsDone(int end) override {
        for (size_t k = 1; k < sizes_.size(); ++k) {
            for (int y = done_; y < end; ++y) {
                // A row given with its alpha went to the plain sizes on the background already.
                if (k >= first_plain_ && composited_[size_t(y)]) continue;
                std::memcpy(sizes_[k]->RowBuffer(y), sizes_.front()->RowBuffer(y), row_bytes_);
            }
        }
        done_ = end;
        for (ResampleWhileDecoding* size : sizes_) size->RowsDone(end);
    }

private:
    std::vector<ResampleWhileDecoding*> sizes_;
    size_t first_plain_;
    RgbColour background_;
    std::vector<bool> composited_;  // rows handed with their alpha
    size_t row_bytes_ = 0;
    int done_ = 0;
};

}  // namespace

ImageSetConversion::ImageSetConversion(ConversionWorkspace& workspace, const std::string& input,
                                       const OutputLocation& base, const ConversionOptions& options)
    : workspace_(workspace), input_(input), options_(options) {
    Explained(options_, [&] {
        reader_ = OpenSourceFile(workspace, input, options);
        const SourceHeader& source = reader_->Header();
        FailIfDamagedUnderStrict(options, source.warnings);
        for (const ConversionOptions::SizeChoice& choice : options.set_sizes) {
            ConversionOptions one = options;
            one.size = choice.size;
            one.fit = choice.fit;
            one.shrink_only = false;
            const PlannedTarget asked = PlanTarget(source, one);
            one.shrink_only = true;
            Size size{PlanTarget(source, one), false};
            size.at_source_size =
                asked.width != size.plan.width || asked.height != size.plan.height;
            if (size.plan.width == 0 || size.plan.height == 0) {
                throw NoPixelsError(size.plan.width, size.plan.height);
            }
            const auto same = std::find_if(sizes_.begin(), sizes_.end(), [&](const Size& made) {
                return made.plan.width == size.plan.width && made.plan.height == size.plan.height;
            });
            if (same != sizes_.end()) {
                same->at_source_size = same->at_source_size || size.at_source_size;
                continue;
            }
            sizes_.push_back(size);
        }

        NameFields fields = SourceFieldsOf(base.name);
        std::map<std::string, size_t> named;
        for (size_t s = 0; s < sizes_.size(); ++s) {
            const PlannedTarget& plan = sizes_[s].plan;
            for (const OutputFormat format : options.set_formats) {
                CheckFitsFormat(format, plan.width, plan.height, options_);
                fields.width = std::to_string(plan.width);
                fields.height = std::to_string(plan.height);
                fields.ext = std::string(OutputExtension(format));
                PlannedSetOutput output{
                    format,
                    plan.width,
                    plan.height,
                    sizes_[s].at_source_size,
                    s,
                    {base.folder, FillNameTemplate(options.set_name_template, fields)}};
                if (!named.emplace(output.location.name, outputs_.size()).second) {
                    throw KestrovaError("two outputs of this picture would be named '" +
                                        output.location.name +
                                        "': give --name a field that tells them apart");
                }
                outputs_.push_back(std::move(output));
            }
        }
    });
}

ImageSetConversion::~ImageSetConversion() = default;

FileConversionResult ImageSetConversion::StandingOutputs() const {
    FileConversionResult standing;
    for (const PlannedSetOutput& output : outputs_) {
        if (!HasFinishedOutput(output.location)) continue;
        standing.set_outputs.push_back({output.location.Path(), output.location.name, output.format,
                                        output.width, output.height, 0, output.at_source_size,
                                        true});
    }
    return standing;
}

void ImageSetConversion::ListOutputs(const std::vector<bool>& make,
                                     const std::vector<uint64_t>& written,
                                     FileConversionResult& result) const {
    for (size_t k = 0; k < outputs_.size(); ++k) {
        const PlannedSetOutput& output = outputs_[k];
        result.set_outputs.push_back({output.location.Path(), output.location.name, output.format,
                                      output.width, output.height, written.empty() ? 0 : written[k],
                                      output.at_source_size, !make[k]});
    }
    if (!outputs_.empty()) {
        result.width = outputs_.front().width;
        result.height = outputs_.front().height;
    }
}

const SourceHeader& ImageSetConversion::Header() const { return reader_->Header(); }

FileConversionResult ImageSetConversion::Convert(const std::vector<bool>& make) {
    return Explained(options_, [&] {
        const SourceHeader& source = reader_->Header();
        FileConversionResult result;
        result.source_width = source.width;
        result.source_height = source.height;
        result.bytes_read = source.file_bytes;

        // The sizes some output to make needs, each with its buffers: with transparency kept,
        // a target keeping it for the formats that do, and one on the background for JPEG.
        const bool source_alpha = options_.keep_alpha && source.has_alpha;
        const auto keeps_alpha = [&](OutputFormat format) {
            return source_alpha && FactsOf(format).keeps_alpha;
        };
        std::vector<bool> needed_alpha(sizes_.size(), false), needed_plain(sizes_.size(), false);
        for (size_t k = 0; k < outputs_.size(); ++k) {
            if (!make[k]) continue;
            std::vector<bool>& needed =
                keeps_alpha(outputs_[k].format) ? needed_alpha : needed_plain;
            needed[outputs_[k].size_index] = true;
        }
        const auto any = [](const std::vector<bool>& v) {
            return std::find(v.begin(), v.end(), true) != v.end();
        };
        if (!any(needed_alpha) && !any(needed_plain)) {
            ListOutputs(make, {}, result);  // all standing: nothing is decoded
            return result;
        }
        const EncoderSettings jpeg_settings = [&] {
            EncoderSettings settings = options_.encoder;
            settings.quality = OutputQuality(OutputFormat::Jpeg, options_, source.quality);
            return settings;
        }();
        uint64_t total_bytes = 0;
        size_t branches = 0;
        for (const bool alpha : {true, false}) {
            for (size_t s = 0; s < sizes_.size(); ++s) {
                if (!(alpha ? needed_alpha : needed_plain)[s]) continue;
                const PlannedTarget& plan = sizes_[s].plan;
                const uint64_t bytes = ConversionMemoryBytes(
                    {source.width, source.height, source.components, source.decoder_bytes},
                    {plan.stored_width, plan.stored_height, true, jpeg_settings, plan.filter});
                // The decoder is counted once, however many targets its rows go to.
                const uint64_t branch =
                    bytes - (branches == 0 ? 0 : std::min(bytes, source.decoder_bytes));
                total_bytes += alpha ? WithAlphaKept(branch, source.decoder_bytes) : branch;
                ++branches;
            }
        }
        EnsureMemoryFor(total_bytes);

        std::vector<std::string> warnings = source.warnings;
        warnings.insert(warnings.end(), source.notes.begin(), source.notes.end());
        const ColourPlan colours = PlanColours(source, options_, warnings);

        // Buffers: a size's target keeping alpha at s, its plain one at sizes + s.
        while (workspace_.set_branches.size() < 2 * sizes_.size()) {
            workspace_.set_branches.push_back(std::make_unique<TargetBuffers>());
        }
        std::vector<std::unique_ptr<WholeTargetDecoding>> alpha_targets(sizes_.size());
        std::vector<std::unique_ptr<WholeTargetDecoding>> plain_targets(sizes_.size());
        std::vector<ResampleWhileDecoding*> alpha_sinks, plain_sinks;
        for (size_t s = 0; s < sizes_.size(); ++s) {
            if (!needed_alpha[s]) continue;
            alpha_targets[s] = std::make_unique<WholeTargetDecoding>(*workspace_.set_branches[s],
                                                                     sizes_[s].plan, colours, true);
            alpha_sinks.push_back(&alpha_targets[s]->Sink());
        }
        for (size_t s = 0; s < sizes_.size(); ++s) {
            if (!needed_plain[s]) continue;
            plain_targets[s] = std::make_unique<WholeTargetDecoding>(
                *workspace_.set_branches[sizes_.size() + s], sizes_[s].plan, colours, false);
            plain_sinks.push_back(&plain_targets[s]->Sink());
        }
        std::vector<std::string> decoder_warnings;
        RowsToEverySize fan_out(alpha_sinks, plain_sinks, options_.background);
        reader_->DecodeRows(fan_out, colours.WhileDecoding(),
                            options_.explain_errors ? &decoder_warnings : nullptr);
        FailIfDamagedUnderStrict(options_, decoder_warnings);

        std::vector<uint64_t> written(outputs_.size(), 0);
        std::optional<timespec> modification_time;
        if (options_.keep_modification_time) modification_time = ModificationTimeOf(input_);
        for (size_t s = 0; s < sizes_.size(); ++s) {
            if (!needed_alpha[s] && !needed_plain[s]) continue;
            const PlannedTarget& plan = sizes_[s].plan;
            // Each target's pictures, turned upright once.
            const Bitmap* plain = needed_plain[s] ? plain_targets[s]->Picture() : nullptr;
            const Bitmap* kept_colours = needed_alpha[s] ? alpha_targets[s]->Picture() : nullptr;
            const Bitmap* alpha = needed_alpha[s] ? alpha_targets[s]->Alpha() : nullptr;
            // What the metadata of every size would say alike is said once.
            std::vector<std::string> metadata_warnings;
            const PictureMetadata kept = KeptMetadata(
                source.metadata, options_, plan.orientation != 1, source.upright_already,
                plan.stored_width != source.width || plan.stored_height != source.height,
                plan.width, plan.height, colours.drop_profile, metadata_warnings);
            for (std::string& warning : metadata_warnings) {
                if (std::find(warnings.begin(), warnings.end(), warning) == warnings.end()) {
                    warnings.push_back(std::move(warning));
                }
            }
            for (size_t k = 0; k < outputs_.size(); ++k) {
                if (outputs_[k].size_index != s || !make[k]) continue;
                const OutputFormat format = outputs_[k].format;
                const bool with_alpha = keeps_alpha(format);
                const int quality = EncodeInFormat(
                    format, *(with_alpha ? kept_colours : plain), with_alpha ? alpha : nullptr,
                    OutputQuality(format, options_, source.quality), options_, kept,
                    workspace_.encoded, workspace_.trial_encoded);
                const std::vector<uint8_t>& data = workspace_.encoded;
                if (options_.defer_commit) {
                    result.set_pending.push_back(WriteTemporaryFile(
                        outputs_[k].location, data.data(), data.size(), modification_time));
                } else {
                    WriteFileAtomically(outputs_[k].location, data.data(), data.size(),
                                        modification_time);
                }
                if (result.quality == 0) result.quality = quality;
                result.bytes_written += data.size();
                written[k] = data.size();
            }
        }

        ListOutputs(make, written, result);
        result.warnings =
            WarningsInOrder(std::move(decoder_warnings), std::move(warnings), *reader_);
        return result;
    });
}

}  // namespace kestrova
