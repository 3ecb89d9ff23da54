#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// The formats outputs are written in: JPEG through the image object (jpeg/), the others through
// the writers here.
enum class OutputFormat { Jpeg, Webp, Avif, Png };

// The extension an output in `format` takes, without the dot: "jpg", "webp", "avif", "png".
std::string_view OutputExtension(OutputFormat format);
// "JPEG", "WebP", "AVIF", "PNG": as messages name it.
std::string_view OutputFormatTitle(OutputFormat format);
// The format --format names ("jpeg", "webp", "avif", "png"), or nothing.
std::optional<OutputFormat> OutputFormatNamed(std::string_view name);
// The name --format takes for `format`.
std::string_view OutputFormatName(OutputFormat format);
// The media type of `format`: "image/jpeg", "image/webp", "image/avif", "image/png".
std::string MediaType(OutputFormat format);

// Whether a format keeps every pixel as it is, so that no quality or size limit applies.
inline bool IsLossless(OutputFormat format) { return format == OutputFormat::Png; }

// The longest side a picture in `format` can have.
int LargestSide(OutputFormat format);

}  // namespace kestrova
