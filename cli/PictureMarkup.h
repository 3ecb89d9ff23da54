#pragma once

#include <string>
#include <vector>

#include "conversion/ImageConversion.h"

namespace kestrova {

// The <picture> element of one source's image set, for a page to show it at the size that
// suits the screen: a <source> per format besides the fallback (AVIF first, as browsers take the
// first they can show), its widths as w descriptors, then an <img> of the fallback format (JPEG,
// else PNG, else the last made) with the largest's width and height. URLs are the outputs'
// names below the target folder after `base` (MarkupBase), every byte but letters, digits,
// "-._~/" percent-encoded, so that spaces and commas cannot break a srcset.
std::string PictureElement(const std::vector<FileConversionResult::SetOutput>& outputs,
                           const std::string& base = "");

// What leads from the folder of the page `page` to `target_folder`, for the page's links:
// "" when they are one folder, "img/" or "../img/" otherwise.
std::string MarkupBase(const std::string& page, const std::string& target_folder);

}  // namespace kestrova
