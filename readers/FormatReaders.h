#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg/TJPEGImage.h"
#include "readers/PictureFormats.h"
#include "readers/PictureReader.h"

namespace kestrova {

// JPEG through the run's image object: the file is opened and read up to its first scan; the
// rest is read as it is decoded.
std::unique_ptr<PictureReader> OpenJpegReader(const ReaderSource& source);
// Over the stream the image object holds already.
std::unique_ptr<PictureReader> LoadedJpegReader(TJPEGImage& image, unsigned metadata_kinds);

// One reader per format besides JPEG, over the whole file in memory; each reads the header when
// opened.
std::unique_ptr<PictureReader> OpenPngReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenWebpReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenHeifReader(std::vector<uint8_t> bytes, RgbColour background);
std::unique_ptr<PictureReader> OpenTiffReader(std::vector<uint8_t> bytes, RgbColour background);

// What a library that hands rows on holds besides `whole_picture_bytes`: a few rows of RGBA and
// its own tables.
uint64_t RowDecoderBytes(int width, uint64_t whole_picture_bytes);

}  // namespace kestrova
