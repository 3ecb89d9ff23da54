#include "conversion/ImageConversion.h"

#include <memory>

#include "conversion/ConversionPlanning.h"
#include "conversion/SourceConversion.h"
#include "core/AtomicFileWriter.h"
#include "core/FileAccess.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

// Step 1 and the checks of the header: the one target, refused before anything is decoded
// when it cannot be made.
PlannedTarget PlanSingleOutput(const SourceHeader& source, const ConversionOptions& options) {
    const PlannedTarget plan = PlanTarget(source, options);
    if (options.empty_output_fails && (plan.width == 0 || plan.height == 0)) {
        throw NoPixelsError(plan.width, plan.height);
    }
    // Damage the reader found in the header fails the file before it is decoded.
    FailIfDamagedUnderStrict(options, source.warnings);
    CheckFitsFormat(options.output_format, plan.width, plan.height, options);
    return plan;
}

}  // namespace

ConvertedPicture ConvertLoadedPicture(ConversionWorkspace& workspace,
                                      const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader =
            LoadedJpegReader(workspace.image, {MetadataKindsUsed(options), MaxPixelsRead(options)});
        const PlannedTarget plan = PlanSingleOutput(reader->Header(), options);
        ConvertedPicture converted;
        converted.warnings = ConvertToOutputs(
            workspace, *reader, options, {plan}, {{options.output_format, 0}},
            [&](size_t, const std::vector<uint8_t>&, int quality) { converted.quality = quality; });
        converted.width = plan.width;
        converted.height = plan.height;
        return converted;
    });
}

FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const OutputLocation& output, const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader = OpenSourceFile(workspace, input, options);
        const SourceHeader& source = reader->Header();
        FileConversionResult result;
        result.source_width = source.width;
        result.source_height = source.height;
        result.bytes_read = source.file_bytes;
        std::optional<timespec> modification_time;
        if (options.keep_modification_time) modification_time = ModificationTimeOf(input);
        const PlannedTarget plan = PlanSingleOutput(source, options);
        result.warnings = ConvertToOutputs(
            workspace, *reader, options, {plan}, {{options.output_format, 0}},
            [&](size_t, const std::vector<uint8_t>& data, int quality) {
                if (options.defer_commit) {
                    result.pending =
                        WriteTemporaryFile(output, data.data(), data.size(), modification_time);
                } else {
                    WriteFileAtomically(output, data.data(), data.size(), modification_time);
                }
                result.bytes_written = data.size();
                result.quality = quality;
            });
        result.width = plan.width;  // the picture written, upright
        result.height = plan.height;
        return result;
    });
}

}  // namespace kestrova
