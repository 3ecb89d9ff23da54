#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jpeg/TJPEGImage.h"
#include "readers/ByteSource.h"
#include "readers/PictureFormats.h"
#include "readers/PictureReader.h"

namespace kestrova {

// JPEG through the run's image object: the file is opened and read up to its first scan; the
// rest is read as it is decoded.
std::unique_ptr<PictureReader> OpenJpegReader(const ReaderSource& source,
                                              std::unique_ptr<ReadableFile> file);
// Over the stream the image object holds already.
std::unique_ptr<PictureReader> LoadedJpegReader(TJPEGImage& image, const ReaderLimits& limits);

// One reader per format besides JPEG, reading its bytes from `bytes` (PNG, TIFF, GIF, BMP
// and PNM as they are needed, WebP, HEIF and JPEG XL whole); each reads the header when opened.
std::unique_ptr<PictureReader> OpenPngReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenWebpReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background,
                                              const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenHeifReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background,
                                              const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenTiffReader(std::unique_ptr<ByteSource> bytes,
                                              RgbColour background,
                                              const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenGifReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenBmpReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenPnmReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits = {});
std::unique_ptr<PictureReader> OpenJxlReader(std::unique_ptr<ByteSource> bytes,
                                             RgbColour background, const ReaderLimits& limits = {});
// Page `page` (from 1) of a TIFF file; a page that is not there fails the file.
std::unique_ptr<PictureReader> OpenTiffPage(std::unique_ptr<ByteSource> bytes, RgbColour background,
                                            int page, const ReaderLimits& limits = {});

// What a library that hands rows on holds besides `whole_picture_bytes`: a few rows of RGBA and
// its own tables.
uint64_t RowDecoderBytes(int width, uint64_t whole_picture_bytes);

}  // namespace kestrova
