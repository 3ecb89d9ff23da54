// JPEG through libjpeg (jpeg/'s encoder): the picture's rows handed over one at a time, the kept
// EXIF, profile, XMP, IPTC and comments as the marker segments that carry them.

#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMetadata.h"
#include "writers/PictureWriters.h"

namespace kestrova {

void WriteJpeg(const WriterPixels& picture, const WriterSettings& settings,
               const PictureMetadata& metadata, std::vector<uint8_t>& out) {
    EncoderSettings encoding = settings.jpeg;
    encoding.quality = settings.quality;
    JpegRowEncoder encoder(picture.width, picture.height, encoding, SegmentsOfMetadata(metadata),
                           out);
    for (int y = 0; y < picture.height; ++y) {
        encoder.WriteRow(picture.pixels + picture.stride * static_cast<size_t>(y));
    }
    encoder.Finish();
}

}  // namespace kestrova
