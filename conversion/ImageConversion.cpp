#include "conversion/ImageConversion.h"

#include <algorithm>

#include "conversion/JpegCodec.h"
#include "core/FileAccess.h"

namespace kestrova {

namespace {

// Takes decoded rows into a ring of source rows and makes each target row as soon as all the
// source rows it covers have arrived.
class ResampleWhileDecoding : public DecodedRowSink {
public:
    ResampleWhileDecoding(Bitmap& ring, Bitmap& target, AreaResampler& resampler)
        : ring_(ring), target_(target), resampler_(resampler) {}

    void Start(int width, int height, PixelFormat format,
               const std::vector<PaletteEntry>& palette) override {
        format_ = format;
        const bool resampling = !target_.Empty() && width > 0 && height > 0;
        if (resampling) resampler_.Begin(width, height, target_);
        // The rows a target row needs, and a band being decoded after them.
        const int most = resampling ? resampler_.MostSourceRows() : 0;
        ring_rows_ = std::max(1, std::min(height, most + 2 * kBand));
        ring_.Reset(width, ring_rows_, format);
        ring_.Palette() = palette;
        next_target_row_ = resampling ? 0 : target_.Height();
    }
    uint8_t* RowBuffer(int y) override { return ring_.Row(y % ring_rows_); }
    void RowsDone(int end) override {
        while (next_target_row_ < target_.Height()) {
            const int y = next_target_row_;
            const int first = resampler_.FirstSourceRow(y);
            const int count = resampler_.SourceRowCount(y);
            if (first + count > end) return;
            rows_.clear();
            for (int k = 0; k < count; ++k) rows_.push_back(ring_.Row((first + k) % ring_rows_));
            resampler_.ResampleRow(y, rows_.data(), format_, ring_.Palette(), target_);
            ++next_target_row_;
        }
    }

private:
    static constexpr int kBand = 16;  // the decoder's rows per read
    Bitmap& ring_;
    Bitmap& target_;
    AreaResampler& resampler_;
    PixelFormat format_ = PixelFormat::Rgb24;
    int ring_rows_ = 1;
    int next_target_row_ = 0;
    std::vector<const uint8_t*> rows_;
};

}  // namespace

void ConvertLoadedPicture(ConversionWorkspace& workspace, const ConversionOptions& options) {
    TJPEGImage& image = workspace.image;
    Bitmap& target = workspace.target;
    const TargetSize size = ComputeTargetSize(image.Width(), image.Height(), options.size);
    const int target_width = TargetPixels(size.width);
    const int target_height = TargetPixels(size.height);

    if (target.Width() != target_width || target.Height() != target_height) {
        target.Reset(target_width, target_height, PixelFormat::Rgb24);
    }
    ResampleWhileDecoding sink(workspace.source_rows, target, workspace.resampler);
    image.DecodeRowsInto(sink);

    image.Assign(target);
    if (options.quality) image.SetCompressionQuality(*options.quality);
    image.SetProgressiveEncoding(options.progressive);
    image.Compress();
}

FileConversionResult ConvertFile(ConversionWorkspace& workspace, const std::string& input,
                                 const std::string& output, const ConversionOptions& options) {
    TJPEGImage& image = workspace.image;
    image.LoadFromFile(input);
    FileConversionResult result;
    result.source_width = image.Width();
    result.source_height = image.Height();
    result.bytes_read = image.CompressedData().size();
    ConvertLoadedPicture(workspace, options);
    image.SaveToFile(output);
    result.width = workspace.target.Width();
    result.height = workspace.target.Height();
    result.bytes_written = image.CompressedData().size();
    if (options.keep_modification_time) CopyModificationTime(input, output);
    return result;
}

}  // namespace kestrova
