#include "conversion/ImageConversion.h"

namespace kestrova {

void ProcessImage(TJPEGImage& image, Bitmap& source, Bitmap& target, AreaResampler& resampler,
                  const ConversionOptions& options, const LanguageCatalogue& catalogue) {
    const TargetSize size = ComputeTargetSize(image.Width(), image.Height(), options.size, catalogue);
    const int target_width = TargetPixels(size.width);
    const int target_height = TargetPixels(size.height);

    image.AssignTo(source);

    if (target.Width() != target_width || target.Height() != target_height) {
        target.Reset(target_width, target_height, PixelFormat::Rgb24);
    }
    resampler.Resample(source, target);

    image.Assign(target);
    if (options.change_quality) {
        image.SetCompressionQuality(static_cast<uint8_t>(options.quality_position & 0xFF));
    }
    image.SetProgressiveEncoding(options.encoding_index == 1);
    image.Compress();
}

}  // namespace kestrova
