#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrova {

// The extensions of JPEG file names, without the dot, in the order the picture dialog lists
// them. The dialog's preview shows the pictures of the first two only.
inline constexpr std::array<std::string_view, 4> kJpegExtensions = {"jpg", "jpeg", "jpe", "jfif"};
inline constexpr size_t kPreviewedJpegExtensions = 2;

// Whether a file name ends in one of the JPEG extensions, in any letter case; with `previewed`,
// one of those the preview shows.
bool HasJpegExtension(std::string_view name, bool previewed = false);

}  // namespace kestrova
