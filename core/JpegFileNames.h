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

// The extensions of the other picture files kestrova-batch reads (it tells formats apart by
// their first bytes; these only pick files in folders and name outputs).
inline constexpr std::array<std::string_view, 7> kOtherPictureExtensions = {
    "png", "webp", "heic", "heif", "avif", "tif", "tiff"};
bool HasOtherPictureExtension(std::string_view name);

// An output name for `name`: another picture format's extension becomes ".jpg", as the output
// is always JPEG; any other name stays as it is.
std::string AsJpegFileName(const std::string& name);

}  // namespace kestrova
