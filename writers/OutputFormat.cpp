#include "writers/OutputFormat.h"

#include "writers/PictureWriters.h"

namespace kestrova {

const std::vector<OutputFormatFacts>& OutputFormats() {
    static const std::vector<OutputFormatFacts> formats = {
        {OutputFormat::Jpeg, "jpeg", "jpg", "JPEG", "image/jpeg", 65500, 90, false, false, false, 3,
         true, WriteJpeg},
        {OutputFormat::Webp, "webp", "webp", "WebP", "image/webp", 16383, 88, false, true, true, 1,
         false, WriteWebp},
        // libheif's AV1 encoders take sides up to 2^16 (a picture of one tile); larger ones
        // would need a grid.
        {OutputFormat::Avif, "avif", "avif", "AVIF", "image/avif", 65536, 75, false, true, true, 0,
         false, WriteAvif},
        // Level 5 of the format, which every decoder takes: sides up to 2^18 and 2^28 pixels,
        // within what --max-pixels allows by default. It goes first in the markup: browsers
        // that show it get its smaller files.
        {OutputFormat::Jxl, "jxl", "jxl", "JPEG XL", "image/jxl", 262144, 90, false, true, true, -1,
         false, WriteJxl, 1},
        // PNG allows 2^31 - 1; what the conversion can hold limits it first. No quality applies;
        // the report gives JPEG's default.
        {OutputFormat::Png, "png", "png", "PNG", "image/png", 65500, 90, true, false, true, 2, true,
         WritePng},
    };
    return formats;
}

const OutputFormatFacts& FactsOf(OutputFormat format) {
    for (const OutputFormatFacts& facts : OutputFormats()) {
        if (facts.format == format) return facts;
    }
    return OutputFormats().front();
}

std::optional<OutputFormat> OutputFormatNamed(std::string_view name) {
    for (const OutputFormatFacts& facts : OutputFormats()) {
        if (facts.name == name || facts.extension == name) return facts.format;
    }
    return std::nullopt;
}

std::string OutputFormatNames(std::string_view separator) {
    std::string names;
    for (const OutputFormatFacts& facts : OutputFormats()) {
        if (!names.empty()) names += separator;
        names += facts.name;
    }
    return names;
}

}  // namespace kestrova
