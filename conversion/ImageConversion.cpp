/*
 * Converts one file to one output inside a single lambda, so that a JPEG error from opening,
 * planning, decoding or encoding passes through `Explained`. The plan is settled from the header
 * first, and the encoded bytes are written from the callback.
 */
#include "conversion/ImageConversion.h"

#include <memory>
#include <optional>

#include "conversion/ConversionPlanning.h"
#include "conversion/SourceConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"

namespace kestrova {

FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const OutputLocation& output, const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader = OpenSourceFile(workspace, input, options);
        const SourceHeader& source = reader->Header();
        FileConversionResult result = ResultOfSource(source);
        // Taken before the output is written, since an output that replaces its own input would
        // take the old time with it.
        const std::optional<timespec> modification_time = KeptModificationTime(input, options);
        const PlannedTarget plan = PlanSingleOutput(source, options);
        result.warnings = ConvertToOutputs(
            workspace, *reader, options, {plan}, {{options.output_format, 0}},
            [&](size_t, const std::vector<uint8_t>& data, int quality,
                const std::optional<Reconstruction>& reconstruction) {
                result.pending = WriteOutput(output, data, modification_time, options);
                result.bytes_written = data.size();
                result.quality = quality;
                result.reconstruction = reconstruction;
            });
        // A 4000 x 3000 source stored sideways and halved reports 1500 x 2000, though its stored
        // target is 2000 x 1500.
        result.width = plan.width;  // the picture written, upright
        result.height = plan.height;
        return result;
    });
}

}  // namespace kestrova
