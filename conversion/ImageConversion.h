#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "conversion/ConversionWorkspace.h"
#include "conversion/TargetSize.h"
#include "core/AtomicFileWriter.h"
#include "core/OutputFolder.h"
#include "jpeg/EncoderSettings.h"
#include "picture/Background.h"
#include "writers/OutputFormat.h"

namespace kestrova {

// What the conversion of one file needs to know.
struct ConversionOptions {
    SizeOptions size;
    // How the output is encoded. Its quality applies only with `change_quality`; otherwise the
    // image object keeps the quality it has (90 until a file is converted with one).
    EncoderSettings encoder;
    bool change_quality = false;
    // The output takes the source file's modification time.
    bool keep_modification_time = false;

    // For photo collections; none of them changes a conversion without them.
    // Fit inside this box with the proportions kept, in place of `size`'s boxes.
    struct Box {
        int width = 0;
        int height = 0;
    };
    std::optional<Box> fit;
    // A side worked out from the other (or from a percentage) is rounded to the nearest pixel,
    // as web tools round it, instead of truncated as the window does: 1280 x 1600 / 1920 =
    // 1066.67 gives 1067.
    bool round_sizes = false;
    // Never make a side larger than the source's: such a target becomes the source's size.
    bool shrink_only = false;
    // Write the picture as its EXIF orientation says it is seen; sizes apply to that view.
    bool auto_rotate = false;
    // The source's metadata segments of these kinds (MetadataKind bits) go into the output.
    unsigned keep_metadata = 0;
    // A target without pixels fails the file (nothing is written) instead of giving an empty
    // file, as the window's size boxes allow.
    bool empty_output_fails = false;
    // Errors said in words: the library's own text after a "JPEG error #N" (see JpegError:
    // "JPEG error #8: Bogus Huffman table definition"), "empty file" for an empty file, JPEG's
    // side limit said before decoding, and pictures read whole bounded by `max_pixels`.
    bool explain_errors = false;
    // The decoder's warnings about damaged data it read past become the file's warnings.
    bool report_damage = false;
    // With `report_damage`: a file the decoder warned about fails, and nothing is written.
    bool strict = false;
    // The output is left written under its temporary name in the result (`pending`), not yet
    // flushed nor renamed: a run commits many at once.
    bool defer_commit = false;
    // Which picture of a file that holds several (a TIFF's pages), from 1.
    int page = 1;
    // The most pixels of a picture its library decodes whole, and of a target made whole for a
    // format besides JPEG (0: no limit). Formats read as rows and JPEG output are not bounded.
    uint64_t max_pixels = uint64_t{16384} * 16384;
    // How the target pixels are made from the source's.
    ResampleFilter filter = ResampleFilter::Area;
    // When above 0: the output is at most this many bytes, at the highest quality that keeps
    // within it (up to the quality given, otherwise 100); the file fails when quality 1 does not.
    uint64_t size_limit = 0;
    // Decode at a reduced scale (ShrinkOnLoad.h) when the target is at most half the source in
    // a side, then resample onto the same target size: close to the full result, much faster.
    bool shrink_on_load = false;
    // Files in other formats (PNG, WebP, HEIF, TIFF: readers/) are read too, told apart by their
    // first bytes; transparent parts are composited onto `background`. A file in none of the
    // formats fails with "not a picture kestrova-batch reads (starts with 0x.. 0x..)".
    bool other_formats = false;
    RgbColour background = {255, 255, 255};
    // The format written. Other than JPEG, the target is made whole and given to the format's
    // writer (writers/) with the kept EXIF, profile and XMP; `encoder.quality` applies with
    // `change_quality` (otherwise the format's default), and neither the JPEG settings nor the
    // image object take part.
    OutputFormat output_format = OutputFormat::Jpeg;
    bool lossless = false;  // WebP's and AVIF's lossless coding
    // Other than JPEG: transparent parts stay transparent (resampled with their colours
    // premultiplied) instead of being put on `background`.
    bool keep_alpha = false;
    int effort = -1;  // 0 to 9, or -1 for each encoder's default (writers/PictureWriters.h)

    // An image set (ImageSetConversion.h): every size here times every format, from one decode
    // of the source, in place of `size`, `fit` and `output_format`. Empty: one output.
    struct SizeChoice {
        SizeOptions size;
        std::optional<Box> fit;
    };
    std::vector<SizeChoice> set_sizes;
    std::vector<OutputFormat> set_formats;
    // How each output of a set is named below the target folder (core/NameTemplate.h).
    std::string set_name_template = "{dir}{name}-{width}.{ext}";
};

// What the conversion of one file read and wrote.
struct FileConversionResult {
    int source_width = 0;
    int source_height = 0;
    int width = 0;
    int height = 0;
    uint64_t bytes_read = 0;
    uint64_t bytes_written = 0;
    int quality = 0;  // of the output (an image set's first output made)
    // What went less well than asked without failing the file, for the user to read.
    std::vector<std::string> warnings;
    // With `defer_commit`: the output under its temporary name, for the caller to commit
    // (flush and rename) together with others.
    std::optional<PendingOutput> pending;

    // Of a JPEG XL output of a JPEG source written without loss: whether the JPEG's own
    // coefficients were stored, so that it comes back byte for byte, or else why its pixels
    // were.
    struct Reconstruction {
        bool reconstructible = false;
        std::string why_not;  // "resized", "turned upright", ...
    };
    std::optional<Reconstruction> reconstruction;

    // Of an image set: each output, in the order sizes then formats were asked for.
    struct SetOutput {
        std::string path;  // as OutputLocation::Path() gives it
        std::string name;  // below the target folder
        OutputFormat format = OutputFormat::Jpeg;
        int width = 0;
        int height = 0;
        uint64_t bytes = 0;
        bool at_source_size = false;  // asked larger than the source, made at its size
        bool existed = false;         // skipped: a finished output stood there already
        std::optional<Reconstruction> reconstruction;
    };
    std::vector<SetOutput> set_outputs;
    std::vector<PendingOutput> set_pending;  // with `defer_commit`, those made
};

// The conversion of one file into one output:
// 1. opens `input` (read as it is decoded where its format allows: JPEG, PNG, TIFF strips, GIF,
//    BMP, PNM; WebP, HEIF and JPEG XL whole) and reads its header;
// 2. computes the target size with every check before anything is decoded: from the size
//    boxes, or for `fit` as pixel mode with proportions and only the limiting side's box filled
//    (the width when both limit alike); a target larger than the source in either side becomes
//    the source's size under `shrink_only`; with `auto_rotate` all of this on the picture as
//    seen (ConversionPlanning.h). Errors are raised to the caller (MissingSizeError for blank
//    size boxes); with `empty_output_fails`, an empty target raises "the new size W x H has no
//    pixels";
// 3. makes the output as every output is made (SourceConversion.h): decoded, resampled and
//    encoded row by row where it can be, so that neither picture is whole; the bytes are those
//    of decoding whole, resampling, then encoding. An empty JPEG target gives an empty file;
// 4. writes it to `output`, replacing it atomically (with the source's modification time when
//    asked), or leaves it under its temporary name with `defer_commit`.
FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const OutputLocation& output, const ConversionOptions& options);

}  // namespace kestrova
