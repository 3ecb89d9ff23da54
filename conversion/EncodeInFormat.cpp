/*
 * Encodes one whole picture through a single lambda, run once when no size limit is set and
 * otherwise handed to the quality search.
 */
#include "conversion/EncodeInFormat.h"

#include "conversion/SizeLimitedEncoding.h"
#include "writers/PictureWriters.h"

namespace kestrova {

int EncodeInFormat(OutputFormat format, const Bitmap& picture, const Bitmap* alpha, int quality,
                   const ConversionOptions& options, const PictureMetadata& kept,
                   std::vector<uint8_t>& out, std::vector<uint8_t>& trial) {
    WriterSettings settings{quality, options.lossless, options.effort, options.encoder};
    const auto write = [&](int q, std::vector<uint8_t>& bytes) {
        // `settings` is shared by reference, so each try replaces the quality the last one left.
        settings.quality = q;
        WritePicture(format, picture, alpha, settings, kept, bytes);
    };
    if (options.size_limit == 0) {
        write(quality, out);
        return quality;
    }
    return HighestQualityWithin(options.size_limit, quality, write, out, trial);
}

}  // namespace kestrova
