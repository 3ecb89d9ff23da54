/*
 * Runs the program's row-by-row and reader-based code on pictures and streams already in memory.
 * Resampling hands the resampler the source rows that a target row asks for. Conversion opens a
 * reader on the loaded JPEG, plans one output from its header and lets the program's converter
 * fill the workspace. The rest pass their input to the program's own format table, metadata parser
 * and scan search.
 */
#include "tests/support/WholePictures.h"

#include <memory>

#include "conversion/ConversionPlanning.h"
#include "conversion/SourceConversion.h"
#include "jpeg/JpegMetadata.h"
#include "readers/FormatReaders.h"

namespace kestrova::testing {

void ResampleWhole(Resampler& resampler, const Bitmap& source, Bitmap& target,
                   ResampleFilter filter) {
    // With either picture empty, `target` stays as it was and the resampler is never begun.
    if (target.Empty() || source.Empty()) return;
    resampler.Begin(source.Width(), source.Height(), target.Width(), target.Height(), filter);
    std::vector<const uint8_t*> rows;
    for (int y = 0; y < target.Height(); ++y) {
        // The pointers borrow rows of `source`, and the window is gathered anew because its start
        // and length depend on `y`.
        rows.clear();
        for (int k = 0; k < resampler.SourceRowCount(y); ++k) {
            rows.push_back(source.Row(resampler.FirstSourceRow(y) + k));
        }
        resampler.ResampleRow(y, rows.data(), source.Format(), source.Palette(), target.Row(y));
    }
}

void ResampleWhole(const Bitmap& source, Bitmap& target, ResampleFilter filter) {
    Resampler resampler;
    ResampleWhole(resampler, source, target, filter);
}

ConvertedPicture ConvertLoadedPicture(ConversionWorkspace& workspace,
                                      const ConversionOptions& options) {
    return Explained(options, [&] {
        const std::unique_ptr<PictureReader> reader =
            LoadedJpegReader(workspace.image, {MetadataKindsUsed(options), MaxPixelsRead(options)});
        const PlannedTarget plan = PlanSingleOutput(reader->Header(), options);
        ConvertedPicture converted;
        converted.warnings =
            ConvertToOutputs(workspace, *reader, options, {plan}, {{options.output_format, 0}},
                             [&](size_t, const std::vector<uint8_t>&, int quality,
                                 const std::optional<FileConversionResult::Reconstruction>&) {
                                 // The callback keeps only the quality and ignores the bytes it is
                                 // given; if it is never called, the quality stays 0.
                                 converted.quality = quality;
                             });
        converted.width = plan.width;
        converted.height = plan.height;
        return converted;
    });
}

SourceFormat DetectSourceFormat(const uint8_t* bytes, size_t size) {
    // Table order decides: the first format whose test accepts the bytes wins.
    for (const PictureFormat& format : PictureFormats()) {
        if (format.starts(bytes, size)) return format.format;
    }
    return SourceFormat::Unknown;
}

std::vector<uint8_t> EmbeddedIccProfile(const std::vector<JpegMarker>& segments) {
    return MetadataOfSegments(segments, kMetadataIcc).IccProfile();
}

size_t FirstScanOffset(const uint8_t* stream, size_t size) {
    return FirstScanSearch().Find(stream, size);
}

}  // namespace kestrova::testing
