#include "readers/PictureFormats.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/ByteReader.h"
#include "core/FileAccess.h"
#include "core/JpegFileNames.h"
#include "core/KestrovaError.h"
#include "core/PathNames.h"
#include "jpeg/JpegCodec.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

// A start of image marker: libjpeg reads on from there, past any garbage before the next marker.
bool IsJpeg(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"\xFF\xD8", 2});
}

bool IsPng(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"\x89PNG\r\n\x1A\n", 8});
}

bool IsWebp(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"RIFF", 4}) && BytesStartWith(bytes, size, {"WEBP", 4}, 8);
}

bool IsTiff(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"II*\0", 4}) || BytesStartWith(bytes, size, {"MM\0*", 4}) ||
           BytesStartWith(bytes, size, {"II+\0", 4}) || BytesStartWith(bytes, size, {"MM\0+", 4});
}

// An ISO base media file whose major or compatible brands name a HEIF still picture: HEIC
// (HEVC) or AVIF (AV1), as libheif reads them, or HEIF's compact form ('mif3'), which the
// reader names.
bool IsHeif(const uint8_t* bytes, size_t size) {
    if (!BytesStartWith(bytes, size, {"ftyp", 4}, 4)) return false;
    const size_t box =
        size_t{bytes[0]} << 24 | size_t{bytes[1]} << 16 | size_t{bytes[2]} << 8 | size_t{bytes[3]};
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                          "mif1", "mif3", "msf1", "avif", "avis"};
    // The major brand at 8, the minor version at 12, then compatible brands to the box's end.
    for (size_t at = 8; at + 4 <= box && at + 4 <= size; at += at == 8 ? 8 : 4) {
        for (const char* brand : kBrands) {
            if (std::memcmp(bytes + at, brand, 4) == 0) return true;
        }
    }
    return false;
}

bool IsGif(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"GIF87a", 6}) || BytesStartWith(bytes, size, {"GIF89a", 6});
}

// A DIB as the clipboard holds it, without the file header: a Windows header whose planes are
// 1 and whose bits a pixel are one BMP has.
bool IsHeaderlessDib(const uint8_t* bytes, size_t size) {
    if (size < 16) return false;
    const uint32_t header = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                            uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
    const unsigned planes = bytes[12] | bytes[13] << 8, bits = bytes[14] | bytes[15] << 8;
    return (header == 40 || header == 108 || header == 124) && planes == 1 &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// "BM" alone starts too many other files: the header's size must also be one BMP has.
bool IsBmp(const uint8_t* bytes, size_t size) {
    if (IsHeaderlessDib(bytes, size)) return true;
    if (!BytesStartWith(bytes, size, {"BM", 2}) || size < 18) return false;
    const uint32_t header = uint32_t{bytes[14]} | uint32_t{bytes[15]} << 8 |
                            uint32_t{bytes[16]} << 16 | uint32_t{bytes[17]} << 24;
    for (const uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        if (header == known) return true;
    }
    return false;
}

// P1 to P7, then white space.
bool IsPnm(const uint8_t* bytes, size_t size) {
    return size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
           (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\n' || bytes[2] == '\r');
}

// A bare codestream, or the container's signature box.
bool IsJpegXl(const uint8_t* bytes, size_t size) {
    return BytesStartWith(bytes, size, {"\xFF\x0A", 2}) ||
           BytesStartWith(bytes, size, {"\0\0\0\x0CJXL \r\n\x87\n", 12});
}

// A reader over the file, read as the reader needs it.
ReaderLimits LimitsOf(const ReaderSource& source) {
    return {source.metadata_kinds, source.max_pixels};
}

template <std::unique_ptr<PictureReader> (*Open)(std::unique_ptr<ByteSource>, RgbColour,
                                                 const ReaderLimits&)>
std::unique_ptr<PictureReader> FromFile(const ReaderSource& source,
                                        std::unique_ptr<ReadableFile> file) {
    return Open(BytesOfFile(std::move(file)), source.background, LimitsOf(source));
}

std::unique_ptr<PictureReader> TiffFromFile(const ReaderSource& source,
                                            std::unique_ptr<ReadableFile> file) {
    return OpenTiffPage(BytesOfFile(std::move(file)), source.background, source.page,
                        LimitsOf(source));
}

std::vector<std::string_view> JpegExtensions() {
    return {kJpegExtensions.begin(), kJpegExtensions.end()};
}

}  // namespace

const std::vector<PictureFormat>& PictureFormats() {
    static const std::vector<PictureFormat> formats = {
        {SourceFormat::Jpeg, "JPEG", "JPEG", IsJpeg, JpegExtensions(), OpenJpegReader},
        {SourceFormat::Png, "PNG", "PNG", IsPng, {"png"}, FromFile<OpenPngReader>},
        {SourceFormat::WebP, "WebP", "WebP", IsWebp, {"webp"}, FromFile<OpenWebpReader>},
        {SourceFormat::Heif,
         "HEIF",
         "HEIC, AVIF",
         IsHeif,
         {"heic", "heif", "avif"},
         FromFile<OpenHeifReader>},
        {SourceFormat::Tiff, "TIFF", "TIFF", IsTiff, {"tif", "tiff"}, TiffFromFile},
        {SourceFormat::Gif, "GIF", "GIF", IsGif, {"gif"}, FromFile<OpenGifReader>},
        {SourceFormat::Bmp, "BMP", "BMP", IsBmp, {"bmp", "dib"}, FromFile<OpenBmpReader>},
        {SourceFormat::Pnm,
         "PNM",
         "PNM",
         IsPnm,
         {"pbm", "pgm", "ppm", "pnm", "pam"},
         FromFile<OpenPnmReader>},
        {SourceFormat::JpegXl, "JPEG XL", "JPEG XL", IsJpegXl, {"jxl"}, FromFile<OpenJxlReader>},
    };
    return formats;
}

std::unique_ptr<PictureReader> OpenPictureReader(const ReaderSource& source, bool jpeg_only) {
    const PictureFormat& jpeg = PictureFormats().front();
    // Opened once: the reader goes on with the file its first bytes were read from.
    auto file = std::make_unique<ReadableFile>(source.path);
    if (jpeg_only) return jpeg.open(source, std::move(file));
    uint8_t head[kFormatSignatureBytes];
    const size_t size = file->ReadAt(0, head, sizeof head);
    file->RaiseIfFailed();
    if (size == 0) return jpeg.open(source, std::move(file));  // which names an empty file
    for (const PictureFormat& format : PictureFormats()) {
        if (!format.starts(head, size)) continue;
        std::unique_ptr<PictureReader> reader = format.open(source, std::move(file));
        // JPEG's own decoder stops there, with its own message; the other libraries go further.
        const SourceHeader& header = reader->Header();
        if (format.format != SourceFormat::Jpeg &&
            (header.width > kLargestJpegSide || header.height > kLargestJpegSide)) {
            throw KestrovaError(
                std::string(format.name) + " picture of " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels: no JPEG file can hold it");
        }
        return reader;
    }
    throw KestrovaError(UnreadablePictureMessage(head, size));
}

std::string UnreadablePictureMessage(const uint8_t* bytes, size_t size) {
    std::string message = "not a picture kestrova-batch reads";
    if (size == 0) return message + " (empty file)";
    // Kinds of picture other tools read, named.
    if (size >= 3 && bytes[0] == 'P' && (bytes[1] == 'F' || bytes[1] == 'f') &&
        (bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == ' ')) {
        return "a PFM file of floating-point samples, which kestrova-batch does not read";
    }
    message += " (starts with";
    for (size_t i = 0; i < size && i < 2; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02X", bytes[i]);
        message += hex;
    }
    return message + ")";
}

bool HasOtherPictureExtension(std::string_view name) {
    const std::string extension = LowerExtension(name);
    if (extension.empty()) return false;
    for (const PictureFormat& format : PictureFormats()) {
        if (format.format == SourceFormat::Jpeg) continue;
        for (const std::string_view other : format.extensions) {
            if (extension == other) return true;
        }
    }
    return false;
}

namespace {

// An extension that names a kind of file, though not one we know: a few letters or letters and
// digits ("svs", "apng", "jpeg_large" is not), not a number ("2024").
bool HasTypeExtension(std::string_view name) {
    const std::string extension = LowerExtension(name);
    if (extension.empty() || extension.size() > 5) return false;
    bool letter = false;
    for (const char c : extension) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
        letter = letter || std::isalpha(static_cast<unsigned char>(c)) != 0;
    }
    return letter;
}

}  // namespace

std::string AsJpegFileName(const std::string& name) {
    if (HasJpegExtension(name) || !HasTypeExtension(name)) return name;
    return name.substr(0, name.rfind('.')) + ".jpg";
}

std::string WithPictureExtension(const std::string& name, std::string_view extension) {
    const bool has_one =
        HasOtherPictureExtension(name) || HasJpegExtension(name) || HasTypeExtension(name);
    const std::string stem = has_one ? name.substr(0, name.rfind('.')) : name;
    return stem + "." + std::string(extension);
}

}  // namespace kestrova
