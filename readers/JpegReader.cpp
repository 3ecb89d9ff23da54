// JPEG through the image object the window converts with: its messages ("JPEG error #N"), its
// streamed decode and the quality it keeps from file to file.

#include <memory>

#include "jpeg/JpegCodec.h"
#include "jpeg/JpegMetadata.h"
#include "readers/ClaimCheck.h"
#include "readers/FormatReaders.h"

namespace kestrova {

namespace {

class JpegReader : public PictureReader {
public:
    JpegReader(TJPEGImage& image, const ReaderLimits& limits) : image_(image) {
        const JpegHeader& header = image.Header();
        header_.width = image.Width();
        header_.height = image.Height();
        // A progressive picture's coefficients are held whole, at full size, however small it
        // is decoded: 600 bytes could claim 3.5 GB of them.
        if (header.progressive) CheckDecodedWhole(header.width, header.height, limits);
        header_.components = header.components;
        header_.quality = image.CompressionQuality();
        header_.decoder_bytes = DecoderMemoryBytes(header);
        header_.file_bytes = image.CompressedSize();
        header_.jpeg_stream = true;
        // Walked once for every use: the orientation, the colour profile and what is kept.
        header_.metadata = MetadataOfStream(image.CompressedData(), limits.metadata_kinds);
    }

    const SourceHeader& Header() const override { return header_; }

    void DecodeRows(DecodedRowSink& sink, const ColourConverter* colours,
                    std::vector<std::string>* warnings) override {
        image_.DecodeRowsInto(sink, colours, warnings);
    }
    const std::vector<uint8_t>* WholeJpegStream() override {
        image_.ReadRestOfFile();
        return &image_.CompressedData();
    }

private:
    TJPEGImage& image_;
    SourceHeader header_;
};

}  // namespace

std::unique_ptr<PictureReader> OpenJpegReader(const ReaderSource& source,
                                              std::unique_ptr<ReadableFile> file) {
    source.image.OpenFile(std::move(file));
    return LoadedJpegReader(source.image, {source.metadata_kinds, source.max_pixels});
}

std::unique_ptr<PictureReader> LoadedJpegReader(TJPEGImage& image, const ReaderLimits& limits) {
    return std::make_unique<JpegReader>(image, limits);
}

uint64_t RowDecoderBytes(int width, uint64_t whole_picture_bytes) {
    // As for JPEG's decoder (DecoderMemoryBytes): rows of 4 bytes a pixel, and fixed tables.
    JpegHeader rows;
    rows.width = width;
    rows.components = 3;
    rows.mcu_row_samples = static_cast<uint64_t>(std::max(width, 0)) * 4;
    rows.coefficient_bytes = whole_picture_bytes;
    return DecoderMemoryBytes(rows);
}

}  // namespace kestrova
