/*
 * Plans and makes several sizes and formats of one picture from a single decode. The constructor
 * opens the source and turns the requested sizes and formats into distinct sizes and an ordered
 * list of named outputs, without decoding rows. Convert then takes one flag per planned output,
 * passes the chosen ones to ConvertToOutputs and receives each encoded stream through a callback
 * that writes it. The position in the output list is the shared key: flags, byte counts,
 * reconstructions and reported entries all use it.
 */
#include "conversion/ImageSetConversion.h"

#include <algorithm>
#include <map>
#include <optional>

#include "conversion/ConversionPlanning.h"
#include "conversion/SourceConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "core/KestrovaError.h"
#include "core/NameTemplate.h"

namespace kestrova {

// One distinct target size; an output refers to it by its position in the list, so entries must
// not be reordered once outputs are planned.
struct ImageSetConversion::Size {
    PlannedTarget plan;
    bool at_source_size = false;
};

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
            // Planned twice, with and without enlarging, because only the difference shows that
            // the limit took effect. For an 800x600 source asked for 1600 wide, this plan is
            // 1600x1200 and the next 800x600, so the size is marked as made at source size.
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
            // The first plan of equal dimensions is kept and only the mark is merged. Asking 800
            // and then 1600 wide of an 800 wide source leaves one entry, marked because the second
            // request was cut down.
            if (same != sizes_.end()) {
                same->at_source_size = same->at_source_size || size.at_source_size;
                continue;
            }
            sizes_.push_back(size);
        }

        NameFields fields = SourceFieldsOf(base.name);
        std::map<std::string, size_t> named;
        // Outputs are ordered by size, then by format: with two sizes and three formats, index 4
        // is the second size in the second format.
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
                // A template that uses neither width nor height gives two sizes of one format the
                // same name; failing here comes before either is written.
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

// Defined here, where Size is complete, since destroying the vector of sizes needs its full type.
ImageSetConversion::~ImageSetConversion() = default;

// Asks the disk, not the state of a run, so it also works after Convert has thrown. Byte counts
// are reported as 0.
FileConversionResult ImageSetConversion::StandingOutputs() const {
    FileConversionResult standing;
    for (const PlannedSetOutput& output : outputs_) {
        if (!HasFinishedOutput(output.location)) continue;
        standing.set_outputs.push_back({output.location.Path(), output.location.name, output.format,
                                        output.width, output.height, 0, output.at_source_size, true,
                                        std::nullopt});
    }
    return standing;
}

// Appends exactly one entry per planned output, in order. An empty `written` means nothing was
// made and gives 0 bytes throughout; otherwise it needs an element for each output, as `make`
// does.
void ImageSetConversion::ListOutputs(const std::vector<bool>& make,
                                     const std::vector<uint64_t>& written,
                                     FileConversionResult& result) const {
    for (size_t k = 0; k < outputs_.size(); ++k) {
        const PlannedSetOutput& output = outputs_[k];
        result.set_outputs.push_back({output.location.Path(), output.location.name, output.format,
                                      output.width, output.height, written.empty() ? 0 : written[k],
                                      output.at_source_size, !make[k], std::nullopt});
    }
    // The overall dimensions are those of the first planned output, even when that one was not
    // made in this run.
    if (!outputs_.empty()) {
        result.width = outputs_.front().width;
        result.height = outputs_.front().height;
    }
}

const SourceHeader& ImageSetConversion::Header() const { return reader_->Header(); }

// `make` is indexed without a check, so it must hold a flag for each entry of Outputs(), in that
// order.
FileConversionResult ImageSetConversion::Convert(const std::vector<bool>& make) {
    return Explained(options_, [&] {
        FileConversionResult result = ResultOfSource(reader_->Header());

        // All sizes are passed, even those no chosen output uses, so that size_index stays valid.
        std::vector<PlannedTarget> sizes;
        for (const Size& size : sizes_) sizes.push_back(size.plan);
        std::vector<OutputToMake> to_make;
        std::vector<size_t> made;  // which of the set's outputs each is
        for (size_t k = 0; k < outputs_.size(); ++k) {
            if (!make[k]) continue;
            to_make.push_back({outputs_[k].format, outputs_[k].size_index});
            made.push_back(k);
        }
        if (to_make.empty()) {
            ListOutputs(make, {}, result);  // all standing: nothing is decoded
            return result;
        }

        std::vector<uint64_t> written(outputs_.size(), 0);
        std::vector<std::optional<Reconstruction>> reconstructions(outputs_.size());
        const std::optional<timespec> modification_time = KeptModificationTime(input_, options_);
        // `output` counts only the outputs being made, and `made` leads back to the full list:
        // with flags false, true, true, callback index 0 is planned output 1.
        const DeliverOutput write = [&](size_t output, const std::vector<uint8_t>& data,
                                        int quality,
                                        const std::optional<Reconstruction>& reconstruction) {
            const size_t k = made[output];
            if (std::optional<PendingOutput> pending =
                    WriteOutput(outputs_[k].location, data, modification_time, options_)) {
                result.set_pending.push_back(std::move(*pending));
            }
            // The first nonzero quality reported stands for the whole set; later ones do not
            // replace it.
            if (result.quality == 0) result.quality = quality;
            result.bytes_written += data.size();
            written[k] = data.size();
            reconstructions[k] = reconstruction;
        };
        result.warnings = ConvertToOutputs(workspace_, *reader_, options_, sizes, to_make, write);
        ListOutputs(make, written, result);
        // Relies on entry k of the result being planned output k, so the list must have been empty
        // before ListOutputs filled it.
        for (size_t k = 0; k < outputs_.size(); ++k) {
            result.set_outputs[k].reconstruction = reconstructions[k];
        }
        return result;
    });
}

}  // namespace kestrova
