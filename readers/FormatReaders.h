#pragma once

#include <memory>
#include <vector>

#include "readers/PictureReader.h"

namespace kestrova {

// One reader per format, over the whole file in memory; each reads the header when opened.
std::unique_ptr<PictureReader> OpenPngReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenWebpReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenHeifReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenTiffReader(std::vector<uint8_t> bytes, RgbColour background);

}  // namespace kestrova
