#include "writers/OutputFormat.h"

namespace kestrova {

namespace {

struct FormatNames {
    OutputFormat format;
    std::string_view name;
    std::string_view extension;
    std::string_view title;
    int largest_side;
};

constexpr FormatNames kFormats[] = {
    {OutputFormat::Jpeg, "jpeg", "jpg", "JPEG", 65500},
    {OutputFormat::Webp, "webp", "webp", "WebP", 16383},
    // libheif's AV1 encoders take sides up to 2^16 (a picture of one tile); larger ones would
    // need a grid.
    {OutputFormat::Avif, "avif", "avif", "AVIF", 65536},
    // PNG allows 2^31 - 1; what the conversion can hold limits it first.
    {OutputFormat::Png, "png", "png", "PNG", 65500},
};

const FormatNames& NamesOf(OutputFormat format) {
    for (const FormatNames& names : kFormats) {
        if (names.format == format) return names;
    }
    return kFormats[0];
}

}  // namespace

std::string_view OutputExtension(OutputFormat format) { return NamesOf(format).extension; }

std::string_view OutputFormatTitle(OutputFormat format) { return NamesOf(format).title; }

std::string_view OutputFormatName(OutputFormat format) { return NamesOf(format).name; }

std::string MediaType(OutputFormat format) {
    return "image/" + std::string(OutputFormatName(format));
}

int LargestSide(OutputFormat format) { return NamesOf(format).largest_side; }

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
    // The extension names its format too: "jpg" is what most people type for JPEG.
    for (const FormatNames& names : kFormats) {
        if (names.name == name || names.extension == name) return names.format;
    }
    return std::nullopt;
}

}  // namespace kestrova
