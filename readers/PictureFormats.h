#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jpeg/TJPEGImage.h"
#include "readers/PictureReader.h"

namespace kestrova {

// The formats read, told apart by a file's first bytes, not its name.
enum class SourceFormat { Jpeg, Png, WebP, Heif, Tiff, Gif, Bmp, Pnm, JpegXl, Unknown };

// What opening a picture file takes.
struct ReaderSource {
    const std::string& path;
    // JPEG files are read through the run's image object, which keeps the quality of the last
    // file that set one and the window's behaviour.
    TJPEGImage& image;
    RgbColour background;  // what transparent parts are put on
    // The kinds of metadata (MetadataKind bits) the caller uses; a reader may give more.
    unsigned metadata_kinds = kMetadataAll;
    // Which picture of a file that holds several (TIFF pages), from 1.
    int page = 1;
    // The most pixels of a picture decoded whole (ReaderLimits).
    uint64_t max_pixels = ReaderLimits{}.max_pixels;
};

// One format: how its files start, the extensions that pick its files in folders, and its
// reader. Adding a format is a line of the table, its reader file and its test.
struct PictureFormat {
    SourceFormat format;
    const char* name;    // as messages name it
    const char* listed;  // as the help lists what is read: "HEIC, AVIF" for HEIF
    bool (*starts)(const uint8_t* bytes, size_t size);
    std::vector<std::string_view> extensions;  // without the dot, small letters
    // `file` is `source.path`, opened already.
    std::unique_ptr<PictureReader> (*open)(const ReaderSource& source,
                                           std::unique_ptr<ReadableFile> file);
};

// Every format, JPEG first.
const std::vector<PictureFormat>& PictureFormats();

// The bytes a file's format is told by, at most.
inline constexpr size_t kFormatSignatureBytes = 32;

// Opens `source.path` and reads its header with the reader of its format. With `jpeg_only` (the
// window reads JPEG files only) every file goes to the JPEG reader, which fails on others with
// its own "JPEG error #N"; so does an empty file. Otherwise a file in none of the formats fails
// with UnreadablePictureMessage, and a picture with a side longer than any JPEG file can have
// fails before it is decoded.
std::unique_ptr<PictureReader> OpenPictureReader(const ReaderSource& source, bool jpeg_only);

// "not a picture kestrova-batch reads (starts with 0x89 0x50)": the message for a file in none
// of the formats, with its first two bytes (fewer for a shorter file).
std::string UnreadablePictureMessage(const uint8_t* bytes, size_t size);

// Whether a file name ends in an extension of a format besides JPEG, in any letter case.
bool HasOtherPictureExtension(std::string_view name);
// A JPEG output's name for `name`: an extension that names another kind of file (a picture
// format's, or one we do not know: "slide.svs", "a.apng") becomes ".jpg"; a JPEG extension, a
// name without one and a number after the dot ("holiday.2024") stay as they are.
std::string AsJpegFileName(const std::string& name);
// `name` with `extension` (without the dot) in place of one that names a kind of file (a
// picture format's, JPEG's, or one we do not know), in any letter case, or after it when it has
// none.
std::string WithPictureExtension(const std::string& name, std::string_view extension);

}  // namespace kestrova
