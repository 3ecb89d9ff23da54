#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversion/ConversionWorkspace.h"
#include "conversion/ImageConversion.h"
#include "conversion/colour/ColourProfile.h"
#include "core/KestrovaError.h"
#include "jpeg/JpegCodec.h"
#include "picture/Bitmap.h"
#include "picture/PictureMetadata.h"
#include "readers/PictureReader.h"

// The decisions a conversion takes from a source's header before anything is decoded: the
// target's size and orientation, what becomes of the colours, and the metadata written.
namespace kestrova {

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
ColourPlan PlanColours(const SourceHeader& source, const ConversionOptions& options,
                       std::vector<std::string>& warnings);

// The target of one picture: its size as seen (upright) and as stored, and how it is made.
struct PlannedTarget {
    int orientation = 1;  // how the picture is stored (EXIF), 1 without --auto-rotate
    int width = 0, height = 0;
    int stored_width = 0, stored_height = 0;
    ResampleFilter filter = ResampleFilter::Area;
    bool shrink_on_load = false;  // decoded at a reduced scale where the target allows
};

// Step 1 of the conversion: every size rule, before anything is decoded.
PlannedTarget PlanTarget(const SourceHeader& source, const ConversionOptions& options);

// A single output's target (PlanTarget), refused from the header before anything is decoded
// when it cannot be made: without pixels under `empty_output_fails`, from a source the reader
// found damaged under `strict`, or too large for its format (CheckFitsFormat).
PlannedTarget PlanSingleOutput(const SourceHeader& source, const ConversionOptions& options);

// The metadata to write, with EXIF and XMP marked upright for a picture that was turned. An
// EXIF block that cannot be marked safely is left out, with a warning: written as it is, it
// would have viewers turn the upright picture again.
// An EXIF block of a picture written at another size (turned or not) takes the new pixel size
// where it can be written safely.
// A picture its reader turned upright (`upright_already`) has its EXIF marked upright too.
PictureMetadata KeptMetadata(const PictureMetadata& metadata, const ConversionOptions& options,
                             bool turned, bool upright_already, bool resized, int width, int height,
                             bool drop_profile, std::vector<std::string>& warnings);

// A bitmap of the target's stored size, sized anew only when its size changes.
void SizeForTarget(Bitmap& target, const PlannedTarget& plan);

// `target` turned upright as the plan says, in `upright` when it must turn.
const Bitmap* Upright(Bitmap& target, const PlannedTarget& plan, Bitmap& upright);

// Refuses, before anything is decoded, a size larger than `format` allows (JPEG's own limit is
// its encoder's to say, unless `options.explain_errors`), or, as the other formats' targets are
// made whole, of more pixels than `options.max_pixels` (0: no limit).
void CheckFitsFormat(OutputFormat format, int width, int height, const ConversionOptions& options);

// The error of a target without pixels: "the new size W x H has no pixels".
KestrovaError NoPixelsError(int width, int height);

// The quality an output in `format` is written with: the one given; under a size limit 100, the
// highest tried; otherwise JPEG the source's and the other formats their default.
int OutputQuality(OutputFormat format, const ConversionOptions& options, int source_quality);

// The source file as the conversion reads it: its reader, whose header is read, for the formats
// the options take; with `explain_errors` an empty file is refused as such.
std::unique_ptr<PictureReader> OpenSourceFile(ConversionWorkspace& workspace,
                                              const std::string& input,
                                              const ConversionOptions& options);

// A conversion's warnings in the order they are said: the decoder's, then those of the header
// and the plan (`planned`), then what decoding changed in a sound file.
std::vector<std::string> WarningsInOrder(std::vector<std::string> decoder,
                                         std::vector<std::string> planned,
                                         const PictureReader& reader);

// The kinds of metadata a conversion with `options` uses: the profile always, EXIF for its
// orientation, and what is kept.
// The most pixels a reader decodes whole (ReaderLimits), as the options say.
uint64_t MaxPixelsRead(const ConversionOptions& options);
unsigned MetadataKindsUsed(const ConversionOptions& options);

// Under --strict, damage a reader or decoder warned about fails the file: raises "damaged
// file: <the first warning>".
void FailIfDamagedUnderStrict(const ConversionOptions& options,
                              const std::vector<std::string>& warnings);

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

}  // namespace kestrova
