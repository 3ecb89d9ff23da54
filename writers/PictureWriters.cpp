#include "writers/PictureWriters.h"

#include "core/KestrovaError.h"

namespace kestrova {

int DefaultQuality(OutputFormat format) {
    switch (format) {
        case OutputFormat::Webp: return 88;
        case OutputFormat::Avif: return 75;
        default: return 90;
    }
}

void WritePicture(OutputFormat format, const Bitmap& picture, const WriterSettings& settings,
                  const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    switch (format) {
        case OutputFormat::Webp: return WriteWebp(picture, settings, metadata, out);
        case OutputFormat::Avif: return WriteAvif(picture, settings, metadata, out);
        case OutputFormat::Png: return WritePng(picture, settings, metadata, out);
        case OutputFormat::Jpeg: break;
    }
    throw KestrovaError("JPEG is written by the image object");
}

}  // namespace kestrova
