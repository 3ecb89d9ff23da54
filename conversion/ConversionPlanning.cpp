#include "conversion/ConversionPlanning.h"

#include <algorithm>

#include "core/KestrovaError.h"
#include "picture/ExifBlock.h"
#include "picture/Orientation.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"
#include "writers/PictureWriters.h"

namespace kestrova {

namespace {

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

}  // namespace

// An embedded profile's colours become sRGB, unless the profile is sRGB, or an RGB source keeps
// its profile (then pixels and profile stay together). A grey or CMYK profile never goes into
// an RGB output. A profile that cannot be used is a warning.
ColourPlan PlanColours(const SourceHeader& source, const ConversionOptions& options,
                       std::vector<std::string>& warnings) {
    ColourPlan plan;
    const std::vector<uint8_t> profile = source.metadata.IccProfile();
    if (profile.empty()) return plan;
    const int components = source.components;
    DecodedColours colours = components == 1   ? DecodedColours::Grey
                             : components == 4 ? DecodedColours::InvertedCmyk
                                               : DecodedColours::Rgb;
    // Grey handed on as RGB takes a grey profile on its target rows, as an RGB picture does.
    if (colours == DecodedColours::Rgb && source.grey_as_rgb && IsGreyProfile(profile)) {
        colours = DecodedColours::GreyAsRgb;
    }
    plan.drop_profile = colours != DecodedColours::Rgb;
    plan.on_target_rows = colours == DecodedColours::Rgb || colours == DecodedColours::GreyAsRgb;
    if (colours == DecodedColours::Rgb && (options.keep_metadata & kMetadataIcc) != 0) return plan;
    ProfileToSrgb::Outcome outcome = ProfileToSrgb::For(profile, colours);
    if (!outcome.problem.empty()) warnings.push_back(outcome.problem);
    plan.converter = std::move(outcome.converter);
    return plan;
}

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

void CheckFitsFormat(OutputFormat format, int width, int height, const ConversionOptions& options) {
    // The window says JPEG's limit in its encoder's words, when it gets there.
    if (format == OutputFormat::Jpeg && !options.explain_errors) return;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (std::max(width, height) > LargestSide(format)) {
        throw KestrovaError("the new size " + size + " is larger than " +
                            std::string(OutputFormatTitle(format)) + " allows (" +
                            std::to_string(LargestSide(format)) + " pixels a side)");
    }
    // The other formats' targets are made whole: their size is bounded as a picture decoded
    // whole is.
    if (format == OutputFormat::Jpeg) return;
    const uint64_t max_pixels = options.max_pixels;
    if (max_pixels > 0 && width > 0 && uint64_t(height) > max_pixels / uint64_t(width)) {
        throw KestrovaError("the new size " + size + " is larger than --max-pixels allows (" +
                            PixelCountText(max_pixels) + ")");
    }
}

KestrovaError NoPixelsError(int width, int height) {
    return KestrovaError("the new size " + std::to_string(width) + " x " + std::to_string(height) +
                         " has no pixels");
}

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

int OutputQuality(OutputFormat format, const ConversionOptions& options, int source_quality) {
    if (options.change_quality) return options.encoder.quality;
    if (options.size_limit > 0) return 100;
    return format == OutputFormat::Jpeg ? source_quality : DefaultQuality(format);
}

std::unique_ptr<PictureReader> OpenSourceFile(ConversionWorkspace& workspace,
                                              const std::string& input,
                                              const ConversionOptions& options) {
    std::unique_ptr<PictureReader> reader =
        OpenPictureReader({input, workspace.image, options.background, MetadataKindsUsed(options),
                           options.page, MaxPixelsRead(options)},
                          !options.other_formats);
    if (options.explain_errors && reader->Header().file_bytes == 0) {
        throw KestrovaError("empty file");
    }
    return reader;
}

std::vector<std::string> WarningsInOrder(std::vector<std::string> decoder,
                                         std::vector<std::string> planned,
                                         const PictureReader& reader) {
    for (std::string& warning : planned) decoder.push_back(std::move(warning));
    for (std::string& note : reader.NotesAfterDecoding()) decoder.push_back(std::move(note));
    return decoder;
}

uint64_t MaxPixelsRead(const ConversionOptions& options) {
    // The window has no such limit: its JPEG files are bounded by the memory they need alone.
    return options.explain_errors ? options.max_pixels : 0;
}

void FailIfDamagedUnderStrict(const ConversionOptions& options,
                              const std::vector<std::string>& warnings) {
    if (options.strict && !warnings.empty()) {
        throw KestrovaError("damaged file: " + warnings.front());
    }
}

unsigned MetadataKindsUsed(const ConversionOptions& options) {
    return kMetadataIcc | options.keep_metadata | (options.auto_rotate ? kMetadataExif : 0u);
}

}  // namespace kestrova
