#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversion/ConversionWorkspace.h"
#include "conversion/ImageConversion.h"
#include "core/OutputFolder.h"
#include "readers/PictureReader.h"

namespace kestrova {

// One output of a source's image set, as planned from its header.
struct PlannedSetOutput {
    OutputFormat format = OutputFormat::Jpeg;
    int width = 0;  // upright
    int height = 0;
    bool at_source_size = false;  // asked larger than the source: made at its size instead
    size_t size_index = 0;        // which of the set's distinct sizes it is made from
    OutputLocation location;
};

// The image set of one source (ConversionOptions::set_sizes times set_formats), in two steps
// so that the caller can look at the outputs before anything is decoded:
// 1. opening reads the header and plans every output: each size as a single conversion would
//    compute it, except that a size larger than the source in either side is the source's size
//    (never enlarged in a set); sizes that come out alike are one output. Each output is named
//    by the set's name template from `base` (the name a single output would have) and what is
//    made. Two outputs of one name with different pixels fail the file.
// 2. Convert decodes the source once: the decoded rows go to one resampler per size, exactly
//    as a single conversion resamples them, and each size's target, held whole, to one encoder
//    per format. Outputs not to be made (`make`) are left alone; an output is written as soon
//    as it is encoded, under its temporary name with `defer_commit`.
class ImageSetConversion {
public:
    ImageSetConversion(ConversionWorkspace& workspace, const std::string& input,
                       const OutputLocation& base, const ConversionOptions& options);
    ~ImageSetConversion();

    const std::vector<PlannedSetOutput>& Outputs() const { return outputs_; }
    const SourceHeader& Header() const;
    // Makes the outputs whose `make` is true; the others are reported as standing already.
    FileConversionResult Convert(const std::vector<bool>& make);
    // After a failure: the outputs that stand finished on the disk (written before the failure,
    // or by an earlier run), each as existing.
    FileConversionResult StandingOutputs() const;

private:
    // The outputs into `result`, with the bytes of those made.
    void ListOutputs(const std::vector<bool>& make, const std::vector<uint64_t>& written,
                     FileConversionResult& result) const;

    ConversionWorkspace& workspace_;
    std::string input_;
    ConversionOptions options_;
    std::unique_ptr<PictureReader> reader_;
    struct Size;
    std::vector<Size> sizes_;
    std::vector<PlannedSetOutput> outputs_;
};

}  // namespace kestrova
