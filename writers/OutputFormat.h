#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The formats outputs are written in, each through its writer here.
enum class OutputFormat { Jpeg, Webp, Avif, Png, Jxl };

struct PictureMetadata;
struct WriterPixels;
struct WriterSettings;
// A format's writer (PictureWriters.h): a whole picture and its kept metadata into bytes.
using PictureWriter = void (*)(const WriterPixels& pixels, const WriterSettings& settings,
                               const PictureMetadata& metadata, std::vector<uint8_t>& out);

// One row of the output-format table: every fact about a format that the options, the names,
// the checks, the encoders' defaults and the markup go by. Adding a format is a row here, its
// writer and its test.
struct OutputFormatFacts {
    OutputFormat format;
    std::string_view name;        // as --format takes it: "jpeg"
    std::string_view extension;   // the output's, without the dot: "jpg"
    std::string_view title;       // as messages name it: "JPEG"
    std::string_view media_type;  // "image/jpeg"
    int largest_side;             // the longest side a picture in it can have
    int default_quality;          // on its encoder's own scale, without --quality
    bool always_lossless;         // every pixel kept: no quality, no size limit (PNG)
    bool lossless_on_request;     // --lossless applies to it
    bool keeps_alpha;             // transparency kept, unless a background is asked for
    // Markup: <source> elements in this order, browsers taking the first they can show; a
    // format every browser shows may stand as the <img>, the highest ranked made first.
    int markup_rank;
    bool shown_everywhere;
    PictureWriter write;
    int lowest_effort = 0;  // of --effort's 0 to 9, the lowest its encoder has
};

// The table, in the order --help and the README give the formats.
const std::vector<OutputFormatFacts>& OutputFormats();
const OutputFormatFacts& FactsOf(OutputFormat format);

// The extension an output in `format` takes, without the dot: "jpg", "webp", "avif", "png".
inline std::string_view OutputExtension(OutputFormat format) { return FactsOf(format).extension; }
// "JPEG", "WebP", "AVIF", "PNG": as messages name it.
inline std::string_view OutputFormatTitle(OutputFormat format) { return FactsOf(format).title; }
// The format --format names (or its extension: "jpg" is what most people type for JPEG), or
// nothing.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);
// The name --format takes for `format`.
inline std::string_view OutputFormatName(OutputFormat format) { return FactsOf(format).name; }
// The media type of `format`: "image/jpeg", "image/webp", "image/avif", "image/png".
inline std::string MediaType(OutputFormat format) {
    return std::string(FactsOf(format).media_type);
}

// Whether a format keeps every pixel as it is, so that no quality or size limit applies.
inline bool IsLossless(OutputFormat format) { return FactsOf(format).always_lossless; }
// Whether an output in `format` keeps every pixel, with --lossless (`lossless_asked`) or not.
inline bool KeepsEveryPixel(OutputFormat format, bool lossless_asked) {
    const OutputFormatFacts& facts = FactsOf(format);
    return facts.always_lossless || (lossless_asked && facts.lossless_on_request);
}

// The longest side a picture in `format` can have.
inline int LargestSide(OutputFormat format) { return FactsOf(format).largest_side; }

// The names --format takes, between `separator`s: "jpeg|webp|avif|png".
std::string OutputFormatNames(std::string_view separator);

}  // namespace kestrova
